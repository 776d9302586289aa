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

    const QueueHostSizes& hostSizes() const { return host; }

    // Right after the table begins (which applies a drag of the frame before): what the drag changed
    // becomes the host's, Singer's share kept so that Singer and Song show at least their headers'
    // widths. True when a size changed.
    bool takeHostDrags(ImGuiTable& table, float singerMinimum, float songMinimum);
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
    // What apply() last wrote, into which table and in which frame: a drag shows as a difference.
    unsigned int appliedTable = 0;
    int appliedFrame = -1;
    QueueFixedWidths appliedWidths{};
    float appliedSingerWeight = 0.0f;
    float appliedSongWeight = 0.0f;
};

} // namespace tavorn::ui
