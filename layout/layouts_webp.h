// Layouts of the WebP chunks.  Sizes and positions held minus one, or
// halved, are shown as the picture has them.
#pragma once

#include "layouts_wave.h"

// Describes the headers of the WebP chunks as rows in file order, each giving a width in bytes, a
// label and how the raw number becomes the shown one. Flag tables go through BITS, as single bits
// that may be set together; the others go through NAMES, one name for one value.
inline constexpr ValueName kVp8xFlagNames[] = {
    {0x20, "ICC"}, {0x10, "ALPHA"}, {0x08, "EXIF"}, {0x04, "XMP"}, {0x02, "ANIMATION"},
};
inline constexpr NameList kVp8xFlags = BITS(kVp8xFlagNames);

// Both canvas sizes are three-byte numbers held minus one: 799 is shown as 800.
inline constexpr auto vp8x_rows = layout({
    hex(1, "Flags").named(kVp8xFlags),
    skip(3),
    udec(3, "Canvas Width").scaled(1, 1),
    udec(3, "Canvas Height").scaled(1, 1),
    end_row(),
});

inline constexpr auto anim_rows = layout({hex(4, "Background Color"), udec(2, "Loop Count"), end_row()});

inline constexpr ValueName kAnmfFlagNames[] = {{0x02, "NO_BLEND"}, {0x01, "DISPOSE"}};
inline constexpr NameList kAnmfFlags = BITS(kAnmfFlagNames);

// Positions are held halved, so 10 is shown as 20 and an odd position cannot occur.
inline constexpr auto anmf_rows = layout({
    udec(3, "Frame X").scaled(2, 0),
    udec(3, "Frame Y").scaled(2, 0),
    udec(3, "Frame Width").scaled(1, 1),
    udec(3, "Frame Height").scaled(1, 1),
    udec(3, "Duration"),
    hex(1, "Flags").named(kAnmfFlags),
    end_row(),
});

// The frame tag and start code of a key frame, then the 14-bit sizes.
inline constexpr auto vp8_rows = layout({
    skip(6),
    udec(2, "Width").bits(0, 0x3FFF),
    udec(2, "Height").bits(0, 0x3FFF),
    end_row(),
});

// The rows marked again() read the same four bytes as Width. The word 0x0095C31F holds 799 in bits
// 0 to 13 and 599 in bits 14 to 27, shown as 800 and 600.
inline constexpr auto vp8l_rows = layout({
    hex(1, "Signature"),
    udec(4, "Width").bits(0, 0x3FFF).scaled(1, 1),
    udec(4, "Height").bits(14, 0x3FFF).scaled(1, 1).again(),
    udec(4, "Alpha Is Used").bits(28, 1).again(),
    udec(4, "Version").bits(29, 7).again(),
    end_row(),
});

inline constexpr ValueName kAlphCompressionNames[] = {{0, "none"}, {1, "lossless"}};
inline constexpr NameList kAlphCompression = NAMES(kAlphCompressionNames);
inline constexpr ValueName kAlphFilterNames[] = {{0, "none"}, {1, "horizontal"}, {2, "vertical"}, {3, "gradient"}};
inline constexpr NameList kAlphFilter = NAMES(kAlphFilterNames);
inline constexpr ValueName kAlphPreNames[] = {{0, "none"}, {1, "level reduction"}};
inline constexpr NameList kAlphPre = NAMES(kAlphPreNames);

// One byte serves all three rows: 0x19 gives 1, 2 and 1 from the low bits up, so lossless,
// vertical, level reduction.
inline constexpr auto alph_rows = layout({
    udec(1, "Compression").bits(0, 3).named(kAlphCompression),
    udec(1, "Filtering").bits(2, 3).named(kAlphFilter).again(),
    udec(1, "Pre-processing").bits(4, 3).named(kAlphPre).again(),
    end_row(),
});
