// Layouts of the AIFF and AIFF-C chunks, read big-endian as IFF stores
// every number.
#pragma once

#include "layouts_wave.h"

// The Common chunk of AIFF; AIFF-C adds the compression after the rate.
inline constexpr auto aiff_comm_rows = layout({
    dec(2, "Channels"),
    udec(4, "Sample Frames"),
    dec(2, "Sample Size"),
    extended80("Sample Rate"),
    end_row(),
});
inline constexpr auto aifc_comm_rows = layout({
    dec(2, "Channels"),
    udec(4, "Sample Frames"),
    dec(2, "Sample Size"),
    extended80("Sample Rate"),
    fourcc("Compression Type"),
    pstring(1, "Compression Name"),
    end_row(),
});

inline constexpr auto ssnd_rows = layout({udec(4, "Offset"), udec(4, "Block Size"), end_row()});

// The AIFF-C format version: a Macintosh time stamp (seconds since 1904).
inline constexpr auto fver_rows = layout({hex(4, "Timestamp"), end_row()});

inline constexpr auto marker_rows = layout({udec(2, "Marker ID"), udec(4, "Position"), pstring(1, "Marker Name"), end_row()});
inline constexpr auto mark_rows = layout({udec(2, "Markers"), repeat(marker_rows, "Markers"), end_row()});

inline constexpr ValueName kPlayModeNames[] = {{0, "No Looping"}, {1, "Forward"}, {2, "Forward Backward"}};
inline constexpr NameList kPlayModes = NAMES(kPlayModeNames);

inline constexpr auto aiff_inst_rows = layout({
    udec(1, "Base Note"),
    sdec(1, "Detune"),
    udec(1, "Low Note"),
    udec(1, "High Note"),
    udec(1, "Low Velocity"),
    udec(1, "High Velocity"),
    sdec(2, "Gain"),
    udec(2, "Sustain Play Mode").named(kPlayModes),
    udec(2, "Sustain Begin Marker"),
    udec(2, "Sustain End Marker"),
    udec(2, "Release Play Mode").named(kPlayModes),
    udec(2, "Release Begin Marker"),
    udec(2, "Release End Marker"),
    end_row(),
});

inline constexpr auto comment_rows = layout({hex(4, "Timestamp"), udec(2, "Marker ID"), pstring(2, "Text"), end_row()});
inline constexpr auto comt_rows = layout({udec(2, "Comments"), repeat(comment_rows, "Comments"), end_row()});
