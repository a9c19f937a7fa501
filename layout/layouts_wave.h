// Layouts of the WAVE chunks and of the wave format of audio streams.
#pragma once

#include "fields.h"

// For values that stand for one thing: the whole value is compared with the entries. The count
// comes from sizeof, so list must be the array itself, not a pointer to it. The layout headers
// that include this one use both macros too, so they stay defined.
#define NAMES(list) NameList{list, static_cast<int>(sizeof list / sizeof list[0]), false, false}
// For flags: each entry is a mask, and a value can get several names.
#define BITS(list) NameList{list, static_cast<int>(sizeof list / sizeof list[0]), true, false}

// Serves two lists: kFormatTags for the 2-byte tag and kSubFormats for the GUID of an extensible
// format, so a tag added here is named in both places. Different tags may share a name, as 0x0045
// and 0x0064 do.
inline constexpr ValueName kFormatTagNames[] = {
    {0x0000, "Unknown"},      {0x0001, "PCM"},           {0x0002, "MS ADPCM"},     {0x0003, "IEEE Float"},
    {0x0005, "IBM CVSD"},     {0x0006, "A-law"},         {0x0007, "mu-law"},       {0x0010, "OKI ADPCM"},
    {0x0011, "IMA ADPCM"},    {0x0014, "G.723 ADPCM"},   {0x0020, "Yamaha ADPCM"}, {0x0022, "TrueSpeech"},
    {0x0031, "GSM 6.10"},     {0x0040, "G.721 ADPCM"},   {0x0045, "G.726 ADPCM"},  {0x0050, "MPEG"},
    {0x0055, "MP3"},          {0x0064, "G.726 ADPCM"},   {0x0065, "G.722 ADPCM"},  {0x0092, "AC-3 SPDIF"},
    {0x00FF, "AAC"},          {0x0160, "WMA v1"},        {0x0161, "WMA v2"},       {0x0162, "WMA Pro"},
    {0x0163, "WMA Lossless"}, {0x0270, "ATRAC3"},        {0x1610, "HE-AAC"},       {0x2000, "AC-3"},
    {0x2001, "DTS"},          {0x674F, "Vorbis"},        {0x6750, "Vorbis"},       {0x6751, "Vorbis"},
    {0xF1AC, "FLAC"},         {0xFFFE, "Extensible"},
};
inline constexpr NameList kFormatTags = NAMES(kFormatTagNames);
// Written out because NAMES sets guid_tags to false. With it true, a GUID is named by the format
// tag it holds, so that the same table serves.
inline constexpr NameList kSubFormats{kFormatTagNames, sizeof kFormatTagNames / sizeof kFormatTagNames[0], false, true};

// Bits 0 to 17 of the channel mask, one speaker each: 0x3F names FL, FR, FC, LFE, BL and BR, the
// usual 5.1 set.
inline constexpr ValueName kSpeakerNames[] = {
    {1u << 0, "FL"},   {1u << 1, "FR"},   {1u << 2, "FC"},   {1u << 3, "LFE"},  {1u << 4, "BL"},   {1u << 5, "BR"},
    {1u << 6, "FLC"},  {1u << 7, "FRC"},  {1u << 8, "BC"},   {1u << 9, "SL"},   {1u << 10, "SR"},  {1u << 11, "TC"},
    {1u << 12, "TFL"}, {1u << 13, "TFC"}, {1u << 14, "TFR"}, {1u << 15, "TBL"}, {1u << 16, "TBC"}, {1u << 17, "TBR"},
};
inline constexpr NameList kSpeakers = BITS(kSpeakerNames);

// The extra bytes of a wave format, by its format tag.
inline constexpr auto extensible_rows = layout({
    udec(2, "Valid Bits Per Sample"),
    hex(4, "Channel Mask").named(kSpeakers),
    guid("Sub Format").named(kSubFormats),
    end_row(),
});

// The layers are bits, not numbers: Layer 3 is 4, and a value of 3 means layers 1 and 2 together.
inline constexpr ValueName kMpegLayerNames[] = {{1, "Layer 1"}, {2, "Layer 2"}, {4, "Layer 3"}};
inline constexpr NameList kMpegLayers = BITS(kMpegLayerNames);
inline constexpr ValueName kMpegModeNames[] = {
    {1, "STEREO"}, {2, "JOINT_STEREO"}, {4, "DUAL_CHANNEL"}, {8, "SINGLE_CHANNEL"},
};
inline constexpr NameList kMpegModes = BITS(kMpegModeNames);
// Unlike the layer and mode beside it, the emphasis is a number: 3 is reserved, not 1 and 2
// together. As a BITS list, a value of 3 would also match "none" and "50/15 ms".
inline constexpr ValueName kMpegEmphasisNames[] = {{1, "none"}, {2, "50/15 ms"}, {3, "reserved"}, {4, "CCITT J.17"}};
inline constexpr NameList kMpegEmphasis = NAMES(kMpegEmphasisNames);
inline constexpr ValueName kMpegFlagNames[] = {
    {0x01, "PRIVATE_BIT"}, {0x02, "COPYRIGHT"}, {0x04, "ORIGINAL_HOME"}, {0x08, "PROTECTION_BIT"}, {0x10, "ID_MPEG1"},
};
inline constexpr NameList kMpegFlags = BITS(kMpegFlagNames);

// MPEG-1 audio, layers 1 and 2 (MPEG1WAVEFORMAT).
inline constexpr auto mpeg_rows = layout({
    hex(2, "Layer").named(kMpegLayers),
    udec(4, "Bitrate"),
    hex(2, "Mode").named(kMpegModes),
    hex(2, "Mode Extension"),
    udec(2, "Emphasis").named(kMpegEmphasis),
    hex(2, "Flags").named(kMpegFlags),
    udec(8, "PTS"),
    end_row(),
});

inline constexpr ValueName kMp3IdNames[] = {{0, "UNKNOWN"}, {1, "MPEG"}, {2, "CONSTANT_FRAME_SIZE"}};
inline constexpr NameList kMp3Ids = NAMES(kMp3IdNames);
// Shown in hex under the name Flags, yet matched as a whole value, since PADDING_ISO is 0 and has
// no bit to test.
inline constexpr ValueName kMp3PaddingNames[] = {{0, "PADDING_ISO"}, {1, "PADDING_ON"}, {2, "PADDING_OFF"}};
inline constexpr NameList kMp3Padding = NAMES(kMp3PaddingNames);

// MPEG layer 3 (MPEGLAYER3WAVEFORMAT).
inline constexpr auto mp3_rows = layout({
    udec(2, "ID").named(kMp3Ids),
    hex(4, "Flags").named(kMp3Padding),
    udec(2, "Block Size"),
    udec(2, "Frames Per Block"),
    udec(2, "Codec Delay"),
    end_row(),
});

// Microsoft ADPCM: the predictor coefficient pairs after the block size.
inline constexpr auto adpcm_coef_rows = layout({sdec(2, "Coefficient 1"), sdec(2, "Coefficient 2"), end_row()});
// The count has to come before the repeat that uses it. Each pair takes 4 bytes, so the usual 7
// pairs make 2 + 2 + 7 * 4 = 32 extra bytes. The coefficients are signed, so 0xFF00 prints as
// -256.
inline constexpr auto ms_adpcm_rows = layout({
    udec(2, "Samples Per Block"),
    udec(2, "Coefficients"),
    repeat(adpcm_coef_rows, "Coefficients"),
    end_row(),
});

inline constexpr auto ima_adpcm_rows = layout({udec(2, "Samples Per Block"), end_row()});

// Any other format: its extra bytes as they are.
inline constexpr auto format_extra_rows = layout({hex_bytes(0, "Extra Bytes"), end_row()});

// The cases wave_format_rows chooses from by Format Tag. A tag that has a name but no case here,
// such as 0x2001, falls back to format_extra_rows and shows its extra bytes in hex. To decode
// another format, declare its layout above this table and add a case.
inline constexpr LayoutCase kFormatExtras[] = {
    {0xFFFE, extensible_rows}, {0x0050, mpeg_rows}, {0x0055, mp3_rows},
    {0x0002, ms_adpcm_rows},   {0x0011, ima_adpcm_rows},
};

// WAVEFORMATEX and the extra bytes its format tag gives a layout to, inside
// the count that Size gives them (and the chunk); the detailed dump shows
// that count when the chunk has room for it, and nothing after.
inline constexpr auto wave_format_rows = layout({
    hex(2, "Format Tag").named(kFormatTags),
    dec(2, "Channels"),
    dec(4, "Samples Per Sec"),
    dec(4, "Avg Bytes Per Sec"),
    dec(2, "Block Align"),
    dec(2, "Bits Per Sample"),
    dec(2, "Size").at_least(17),
    switch_on("Format Tag", kFormatExtras, format_extra_rows, "Size").at_least(19).only_verbose(),
    end_row(),
});

// The fmt chunk of a CD track file (a CDDA form): where the track lies on
// the disc, in sectors of 1/75 s and as minutes:seconds:frames.
inline constexpr auto cd_track_rows = layout({
    udec(2, "Version"),
    udec(2, "Track"),
    hex(4, "Serial Number"),
    udec(4, "Start Sector"),
    udec(4, "Length In Sectors"),
    msf("Start Time"),
    msf("Length Time"),
    end_row(),
});

inline constexpr auto fact_rows = layout({udec(4, "Sample Length"), end_row()});

// One entry of 24 bytes, so a cue chunk with 2 points takes 4 + 2 * 24 = 52 bytes.
inline constexpr auto cue_point_rows = layout({
    udec(4, "Cue Point ID"), udec(4, "Position"),    fourcc("Data Chunk ID"),
    udec(4, "Chunk Start"),  udec(4, "Block Start"), udec(4, "Sample Offset"),
    end_row(),
});
inline constexpr auto cue_rows = layout({udec(4, "Cue Points"), repeat(cue_point_rows, "Cue Points"), end_row()});

inline constexpr ValueName kLoopTypeNames[] = {{0, "Forward"}, {1, "Alternating"}, {2, "Backward"}};
inline constexpr NameList kLoopTypes = NAMES(kLoopTypeNames);

inline constexpr auto sample_loop_rows = layout({
    udec(4, "Cue Point ID"), udec(4, "Type").named(kLoopTypes), udec(4, "Start"), udec(4, "End"),
    udec(4, "Fraction"),     udec(4, "Play Count"),            end_row(),
});
// Nine 4-byte values, 36 bytes, come before the loops. Sampler Data stands between the loop count
// and the loops, which does no harm because repeat finds its count by name, not by place. One loop
// of 24 bytes brings the layout to 60 bytes; anything after the loops is not shown.
inline constexpr auto smpl_rows = layout({
    hex(4, "Manufacturer"),   hex(4, "Product"),           udec(4, "Sample Period"),
    udec(4, "MIDI Unity Note"), hex(4, "MIDI Pitch Fraction"), udec(4, "SMPTE Format"),
    hex(4, "SMPTE Offset"),   udec(4, "Sample Loops"),     udec(4, "Sampler Data"),
    repeat(sample_loop_rows, "Sample Loops"), end_row(),
});

// Seven single bytes. Fine Tune and Gain need sdec, because dec shows one byte as unsigned: 0xF4
// is -12 here and would print as 244.
inline constexpr auto inst_rows = layout({
    udec(1, "Unshifted Note"), sdec(1, "Fine Tune"),    sdec(1, "Gain"),          udec(1, "Low Note"),
    udec(1, "High Note"),      udec(1, "Low Velocity"), udec(1, "High Velocity"), end_row(),
});

inline constexpr ValueName kAcidFlagNames[] = {
    {0x01, "ONE_SHOT"}, {0x02, "ROOT_NOTE_SET"}, {0x04, "STRETCH"}, {0x08, "DISK_BASED"}, {0x10, "HIGH_OCTAVE"},
};
inline constexpr NameList kAcidFlags = BITS(kAcidFlagNames);
// The two skips step over bytes 6 to 11 without showing them; without them Beats would be read
// from byte 6 instead of byte 12. Tempo is a float at byte 20, and the layout ends at 24.
inline constexpr auto acid_rows = layout({
    hex(4, "Flags").named(kAcidFlags), udec(2, "Root Note"),        skip(2),  skip(4), udec(4, "Beats"),
    udec(2, "Meter Denominator"),      udec(2, "Meter Numerator"), float32("Tempo"), end_row(),
});

// The broadcast extension; the loudness values count from version 2 on.
inline constexpr auto bext_rows = layout({
    text(256, "Description"),
    text(32, "Originator"),
    text(32, "Originator Reference"),
    text(10, "Origination Date"),
    text(8, "Origination Time"),
    udec(8, "Time Reference"),
    udec(2, "Version"),
    hex_bytes(64, "UMID"),
    centi(2, "Loudness Value").if_value("Version", 2, UINT64_MAX),
    centi(2, "Loudness Range").if_value("Version", 2, UINT64_MAX),
    centi(2, "Max True Peak Level").if_value("Version", 2, UINT64_MAX),
    centi(2, "Max Momentary Loudness").if_value("Version", 2, UINT64_MAX),
    centi(2, "Max Short Term Loudness").if_value("Version", 2, UINT64_MAX),
    skip(10).if_value("Version", 0, 1),
    skip(180),
    text_to_end("Coding History"),
    end_row(),
});

// Labels and notes of LIST 'adtl'.
inline constexpr auto labl_rows = layout({udec(4, "Cue Point ID"), text_to_end("Text"), end_row()});
// The fixed fields take 20 bytes, and the text is whatever the chunk holds after them.
inline constexpr auto ltxt_rows = layout({
    udec(4, "Cue Point ID"), udec(4, "Sample Length"), fourcc("Purpose"), udec(2, "Country"),
    udec(2, "Language"),     udec(2, "Dialect"),       udec(2, "Code Page"), text_to_end("Text"),
    end_row(),
});

// Any text chunk: LIST 'INFO' entries, strn, IDIT, iXML, axml...
inline constexpr auto text_rows = layout({text_to_end("Text"), end_row()});

// The fixed part of an RF64 ds64 chunk, then the table entries that lie
// inside the chunk and the file.
inline constexpr auto ds64_entry_rows = layout({fourcc("Chunk Id"), udec(8, "Chunk Size"), end_row()});
// The three 8-byte sizes fill 24 bytes and Table Length ends at byte 28, hence at_least(28): a
// chunk of only 24 bytes shows the sizes without it. Table entries take 12 bytes each, so 2 of
// them end at byte 52. The sizes are 8 bytes wide because an RF64 file can outgrow the 32-bit
// sizes of RIFF.
inline constexpr auto ds64_rows = layout({
    udec(8, "RIFF Size"), udec(8, "Data Size"), udec(8, "Sample Count"), dec(4, "Table Length").at_least(28),
    repeat(ds64_entry_rows, "Table Length"), end_row(),
});
