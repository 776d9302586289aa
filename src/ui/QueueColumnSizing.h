// The queue table's column widths as the host sized them: taken from the table after a drag of a column
// border, handed back to it every frame in place of the automatic width, and kept in the GUI's layout
// file so that a restart keeps them.
#pragma once

#include "ui/PanelRules.h"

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

    // Right after the table begins (which applies a drag of the frame before): the drag of a border
    // sizes the column on its left (Singer's share for the border between Singer and Song), or Pitch for
    // the border between Song and Pitch, and that size becomes the host's; no column gets less than its
    // `minimum` (content widths, Singer and Song included). A fixed column beyond the border gives up
    // what the dragged one takes only while the drag lasts, so that the border stays under the mouse;
    // it is not recorded. True when a size changed.
    bool takeHostDrags(ImGuiTable& table, const std::array<float, kQueueColumnCount>& minimum);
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
    // The widths a drag in progress left the fixed columns beyond the dragged border.
    std::array<std::optional<float>, kQueueFixedColumnCount> dragNeighbours{};
    // What apply() last wrote, into which table and in which frame: a drag shows as a difference.
    unsigned int appliedTable = 0;
    int appliedFrame = -1;
    QueueFixedWidths appliedWidths{};
    float appliedSingerWeight = 0.0f;
    float appliedSongWeight = 0.0f;
};

} // namespace tavorn::ui
