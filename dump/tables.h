// The header layouts that the detailed dump decodes, one row per field in
// the order the fields lie in the file.
#pragma once

inline constexpr FieldDesc avih_fields[] = {
    {FIELD_DEC, 4, "Micro Sec Per Frame"},
    {FIELD_DEC, 4, "Max Byte Per Sec"},
    {FIELD_DEC, 4, "Padding Granularity"},
    {FIELD_HEX, 4, "Flags"},
    {FIELD_DEC, 4, "Total Frames"},
    {FIELD_DEC, 4, "Initial Frames"},
    {FIELD_DEC, 4, "Streams"},
    {FIELD_DEC, 4, "Suggested Buffer Size"},
    {FIELD_DEC, 4, "Width"},
    {FIELD_DEC, 4, "Height"},
    {0, 0, nullptr},
};

inline constexpr FieldDesc strh_fields[] = {
    {FIELD_FOURCC, 4, "Type"},
    {FIELD_FOURCC, 4, "Handler"},
    {FIELD_HEX, 4, "Flags"},
    {FIELD_DEC, 2, "Priority"},
    {FIELD_DEC, 2, "Language"},
    {FIELD_DEC, 4, "Initial Frames"},
    {FIELD_DEC, 4, "Scale"},
    {FIELD_DEC, 4, "Rate"},
    {FIELD_DEC, 4, "Start"},
    {FIELD_DEC, 4, "Length"},
    {FIELD_DEC, 4, "Suggested Buffer Size"},
    {FIELD_DEC, 4, "Quality"},
    {FIELD_DEC, 4, "Sample Size"},
    {FIELD_DEC, 2, "Frame Left"},
    {FIELD_DEC, 2, "Frame Top"},
    {FIELD_DEC, 2, "Frame Right"},
    {FIELD_DEC, 2, "Frame Bottom"},
    {0, 0, nullptr},
};

// A bitmap information header.
inline constexpr FieldDesc strf_vids_fields[] = {
    {FIELD_DEC, 4, "Size"},
    {FIELD_DEC, 4, "Width"},
    {FIELD_DEC, 4, "Height"},
    {FIELD_DEC, 2, "Planes"},
    {FIELD_DEC, 2, "Bit Count"},
    {FIELD_FOURCC, 4, "Compression"},
    {FIELD_DEC, 4, "Size Image"},
    {FIELD_DEC, 4, "X Pels Per Meter"},
    {FIELD_DEC, 4, "Y Pels Per Meter"},
    {FIELD_DEC, 4, "Color Used"},
    {FIELD_DEC, 4, "Color Important"},
    {0, 0, nullptr},
};

// The short wave format; the extended one adds the size of its extra bytes.
#define WAVE_FORMAT_ROWS                  \
    {FIELD_HEX, 2, "Format Tag"},         \
    {FIELD_DEC, 2, "Channels"},           \
    {FIELD_DEC, 4, "Samples Per Sec"},    \
    {FIELD_DEC, 4, "Avg Bytes Per Sec"},  \
    {FIELD_DEC, 2, "Block Align"},        \
    {FIELD_DEC, 2, "Bits Per Sample"}

inline constexpr FieldDesc wave_format_fields[] = {
    WAVE_FORMAT_ROWS,
    {0, 0, nullptr},
};

inline constexpr FieldDesc wave_format_ex_fields[] = {
    WAVE_FORMAT_ROWS,
    {FIELD_DEC, 2, "Size"},
    {0, 0, nullptr},
};

#undef WAVE_FORMAT_ROWS

// The fixed part of an RF64 ds64 chunk; its table entries follow.
inline constexpr FieldDesc ds64_fields[] = {
    {FIELD_U64, 8, "RIFF Size"},
    {FIELD_U64, 8, "Data Size"},
    {FIELD_U64, 8, "Sample Count"},
    {FIELD_DEC, 4, "Table Length"},
    {0, 0, nullptr},
};

inline constexpr FieldDesc ds64_entry_fields[] = {
    {FIELD_FOURCC, 4, "Chunk Id"},
    {FIELD_U64, 8, "Chunk Size"},
    {0, 0, nullptr},
};
