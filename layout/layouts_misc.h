// Layouts of SoundFont and animated cursor chunks.
#pragma once

#include "layouts_wave.h"

inline constexpr Row sf_version_rows[] = {udec(2, "Major"), udec(2, "Minor"), end_row()};

// The record tables of a SoundFont's pdta list, by record size.
inline constexpr Row phdr_rows[] = {records(38), end_row()};
inline constexpr Row bag_rows[] = {records(4), end_row()};
inline constexpr Row mod_rows[] = {records(10), end_row()};
inline constexpr Row sf_inst_rows[] = {records(22), end_row()};
inline constexpr Row shdr_rows[] = {records(46), end_row()};

inline constexpr ValueName kAnihFlagNames[] = {{0x1, "ICON"}, {0x2, "SEQUENCE"}};
inline constexpr NameList kAnihFlags = BITS(kAnihFlagNames);

inline constexpr Row anih_rows[] = {
    udec(4, "Size"),      udec(4, "Frames"), udec(4, "Steps"),        udec(4, "Width"),
    udec(4, "Height"),    udec(4, "Bit Count"), udec(4, "Planes"),    udec(4, "Display Rate"),
    hex(4, "Flags").named(kAnihFlags), end_row(),
};
