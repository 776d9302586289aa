// The queue table's column widths as the host sized them: taken from the pointer's drag of a column
// border, handed back to the table every frame in place of the automatic width, and kept in the GUI's
// layout file so that a restart keeps them.
#pragma once

#include "ui/QueueColumns.h"

#include <array>
#include <optional>

struct ImGuiTable;

namespace tavorn::ui {

// Main thread only, with the GUI context it was attached to current.
class QueueColumnSizing {
public:
    QueueColumnSizing() = default;
    // Takes its record out of the current GUI context's layout file, when it is still this object's.
    ~QueueColumnSizing();
    QueueColumnSizing(const QueueColumnSizing&) = delete;
    QueueColumnSizing& operator=(const QueueColumnSizing&) = delete;

    // Lets the current GUI context read and write the host's sizes in its layout file ("[QueueColumns]"),
    // replacing an earlier object's record. Before the context's first frame, so that the file's record
    // is read; does nothing when already attached there.
    void attach();

    // The sizes the columns take: the host's, and while a drag lasts the width it left the column
    // beyond the dragged border.
    QueueHostSizes hostSizes() const;
    // While the host holds a border right of Song: the width Singer and Song shared when the drag began,
    // which they keep until it ends; else 0.
    float heldStretchWidth() const { return heldStretch.value_or(0.0f); }

    // Before the table begins, with the table as the frame before left it (null before its first
    // frame): the drag of a border sizes the column on its left (Singer's share for the border between
    // Singer and Song), or Pitch for the border between Song and Pitch, and that size becomes the host's.
    // The dragged column takes the width the pointer asks for, never less than its `minimum` (content
    // widths, Singer and Song included), also where the queue has no room for it: the table then
    // scrolls sideways. A column beyond the border gives up what the dragged one takes only while the
    // drag lasts and down to its minimum, so that the border stays under the pointer; it is not
    // recorded. The border between Song and Pitch moves only as far as both keep their minimums.
    void takeHostDrags(const ImGuiTable* table, const std::array<float, kQueueColumnCount>& minimum);
    // After the columns are set up, before the first row: every column gets its width (or weight).
    void apply(ImGuiTable& table, const QueueColumns& columns);
    // After the table ends: a double-click on a border gives the columns a drag of that border resizes
    // back their automatic widths (in place of the table's own fit to the content).
    void takeAutomaticRequests(ImGuiTable& table);
    // Every column back to its automatic width.
    void reset();

private:
    void resetColumn(int column);
    void changed();

    QueueHostSizes host;
    // The widths a drag in progress left the fixed columns beyond the dragged border, and the width Singer
    // and Song keep while it lasts.
    std::array<std::optional<float>, kQueueFixedColumnCount> dragNeighbours{};
    std::optional<float> heldStretch;
    // What apply() last wrote, into which table and in which frame: a drag shows as a difference.
    unsigned int appliedTable = 0;
    int appliedFrame = -1;
    QueueFixedWidths appliedWidths{};
};

} // namespace tavorn::ui
