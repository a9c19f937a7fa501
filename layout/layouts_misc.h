// Layouts of SoundFont and animated cursor chunks.
#pragma once

#include "layouts_wave.h"

inline constexpr auto sf_version_rows = layout({udec(2, "Major"), udec(2, "Minor"), end_row()});

// The record tables of a SoundFont's pdta list, by record size.
inline constexpr auto phdr_rows = layout({records(38), end_row()});
inline constexpr auto bag_rows = layout({records(4), end_row()});
inline constexpr auto mod_rows = layout({records(10), end_row()});
inline constexpr auto sf_inst_rows = layout({records(22), end_row()});
inline constexpr auto shdr_rows = layout({records(46), end_row()});

inline constexpr ValueName kAnihFlagNames[] = {{0x1, "ICON"}, {0x2, "SEQUENCE"}};
inline constexpr NameList kAnihFlags = BITS(kAnihFlagNames);

inline constexpr auto anih_rows = layout({
    udec(4, "Size"),      udec(4, "Frames"), udec(4, "Steps"),        udec(4, "Width"),
    udec(4, "Height"),    udec(4, "Bit Count"), udec(4, "Planes"),    udec(4, "Display Rate"),
    hex(4, "Flags").named(kAnihFlags), end_row(),
});
