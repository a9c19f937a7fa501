// Layouts of the AVI headers and the OpenDML extensions.
#pragma once

#include "layouts_wave.h"

// Masks of single bits, matched one by one because kAvihFlags is a BITS list: a Flags value of
// 0x910 holds 0x10, 0x100 and 0x800, so it gets HASINDEX, ISINTERLEAVED and TRUSTCKTYPE.
inline constexpr ValueName kAvihFlagNames[] = {
    {0x00000010, "HASINDEX"},       {0x00000020, "MUSTUSEINDEX"}, {0x00000100, "ISINTERLEAVED"},
    {0x00000800, "TRUSTCKTYPE"},    {0x00010000, "WASCAPTUREFILE"}, {0x00020000, "COPYRIGHTED"},
};
inline constexpr NameList kAvihFlags = BITS(kAvihFlagNames);

// Rows carry no offsets: each field lies where the sizes before it end, so a row left out or
// resized shifts the fields after it. These ten rows cover 40 bytes; what follows them in the
// chunk is not shown.
inline constexpr auto avih_rows = layout({
    dec(4, "Micro Sec Per Frame"),
    dec(4, "Max Byte Per Sec"),
    dec(4, "Padding Granularity"),
    hex(4, "Flags").named(kAvihFlags),
    dec(4, "Total Frames"),
    dec(4, "Initial Frames"),
    dec(4, "Streams"),
    dec(4, "Suggested Buffer Size"),
    dec(4, "Width"),
    dec(4, "Height"),
    end_row(),
});

inline constexpr ValueName kStrhFlagNames[] = {{0x00000001, "DISABLED"}, {0x00010000, "VIDEO_PALCHANGES"}};
inline constexpr NameList kStrhFlags = BITS(kStrhFlagNames);

// The rows cover 56 bytes, with the frame rectangle as four 2-byte values at the end. dec prints a
// 4-byte field as signed, so a Quality of 0xFFFFFFFF comes out as -1, but a 2-byte 0xFFFF as
// 65535. For video, Rate over Scale is the frame rate: 30000 / 1001 is about 29.97.
inline constexpr auto strh_rows = layout({
    fourcc("Type"),
    fourcc("Handler"),
    hex(4, "Flags").named(kStrhFlags),
    dec(2, "Priority"),
    dec(2, "Language"),
    dec(4, "Initial Frames"),
    dec(4, "Scale"),
    dec(4, "Rate"),
    dec(4, "Start"),
    dec(4, "Length"),
    dec(4, "Suggested Buffer Size"),
    dec(4, "Quality"),
    dec(4, "Sample Size"),
    dec(2, "Frame Left"),
    dec(2, "Frame Top"),
    dec(2, "Frame Right"),
    dec(2, "Frame Bottom"),
    end_row(),
});

// A bitmap information header.
inline constexpr auto strf_vids_rows = layout({
    dec(4, "Size"),
    dec(4, "Width"),
    dec(4, "Height"),
    dec(2, "Planes"),
    dec(2, "Bit Count"),
    fourcc("Compression"),
    dec(4, "Size Image"),
    dec(4, "X Pels Per Meter"),
    dec(4, "Y Pels Per Meter"),
    dec(4, "Color Used"),
    dec(4, "Color Important"),
    end_row(),
});

inline constexpr auto dmlh_rows = layout({udec(4, "Total Frames"), end_row()});

// Plain numbers, not masks: 3 is NTSC_SQUARE, not PAL_SQUARE with PAL_CCIR_601, and 0 has a name
// of its own, which a bit list could not give.
inline constexpr ValueName kVideoFormatNames[] = {
    {0, "UNKNOWN"}, {1, "PAL_SQUARE"}, {2, "PAL_CCIR_601"}, {3, "NTSC_SQUARE"}, {4, "NTSC_CCIR_601"},
};
inline constexpr NameList kVideoFormats = NAMES(kVideoFormatNames);
inline constexpr ValueName kVideoStandardNames[] = {{0, "UNKNOWN"}, {1, "PAL"}, {2, "NTSC"}, {3, "SECAM"}};
inline constexpr NameList kVideoStandards = NAMES(kVideoStandardNames);

// One entry of 32 bytes, repeated by vprp_rows, so it has to be declared before that layout.
inline constexpr auto vprp_field_rows = layout({
    udec(4, "Compressed BM Height"), udec(4, "Compressed BM Width"), udec(4, "Valid BM Height"),
    udec(4, "Valid BM Width"),       udec(4, "Valid BM X Offset"),   udec(4, "Valid BM Y Offset"),
    udec(4, "Video X Offset In T"),  udec(4, "Video Y Valid Start Line"), end_row(),
});
// The fixed part takes 36 bytes, and its last value counts the entries: 2 fields make 36 + 2 * 32
// = 100 bytes. The aspect ratio keeps X in its high half, so the verbose dump adds (4:3) to
// 0x00040003.
inline constexpr auto vprp_rows = layout({
    udec(4, "Video Format Token").named(kVideoFormats),
    udec(4, "Video Standard").named(kVideoStandards),
    udec(4, "Vertical Refresh Rate"),
    udec(4, "H Total In T"),
    udec(4, "V Total In Lines"),
    hex(4, "Frame Aspect Ratio").as_ratio(),
    udec(4, "Frame Width In Pixels"),
    udec(4, "Frame Height In Lines"),
    udec(4, "Field Per Frame"),
    repeat(vprp_field_rows, "Field Per Frame"),
    end_row(),
});

inline constexpr ValueName kIndexTypeNames[] = {{0, "INDEX_OF_INDEXES"}, {1, "INDEX_OF_CHUNKS"}, {0x80, "IS_DATA"}};
inline constexpr NameList kIndexTypes = NAMES(kIndexTypeNames);
inline constexpr ValueName kIndexSubTypeNames[] = {{0, "FRAMES"}, {1, "2FIELD"}};
inline constexpr NameList kIndexSubTypes = NAMES(kIndexSubTypeNames);

// The 12 bytes that both index layouts begin with. They are a macro, not a nested layout, because
// a condition finds its row by name only among the earlier rows of its own layout, and indx_rows
// tests Index Type. The last row has no comma, so the user writes it.
#define INDEX_HEAD_ROWS                                 \
    udec(2, "Longs Per Entry"),                         \
    hex(1, "Index Sub Type").named(kIndexSubTypes),     \
    hex(1, "Index Type").named(kIndexTypes),            \
    udec(4, "Entries In Use"),                          \
    fourcc("Chunk Id")

// An indx is a super index (entries: the standard indexes) or, rarely, a
// standard index itself, whose entries are not shown.
inline constexpr auto super_index_entry_rows = layout({udec(8, "Offset"), udec(4, "Size"), udec(4, "Duration"), end_row()});
// Index Type decides what follows the 12-byte head. For 0, 12 bytes are skipped and 16-byte
// entries start at byte 24, so 2 entries end at byte 56. For 1, Base Offset is read right at byte
// 12. With another type, such as 0x80, neither condition holds and the layout ends after the head.
inline constexpr auto indx_rows = layout({
    INDEX_HEAD_ROWS,
    skip(12).if_value("Index Type", 0, 0),
    repeat(super_index_entry_rows, "Entries In Use").if_value("Index Type", 0, 0),
    udec(8, "Base Offset").if_value("Index Type", 1, 1),
    end_row(),
});

// The header of a standard index (ix##), not its entries.
inline constexpr auto std_index_rows = layout({INDEX_HEAD_ROWS, udec(8, "Base Offset"), skip(4), end_row()});

#undef INDEX_HEAD_ROWS
