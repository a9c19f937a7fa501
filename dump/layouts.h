// Every header layout, and the choice of one for a chunk.
#pragma once

#include "fields.h"
#include "layouts_avi.h"
#include "layouts_misc.h"
#include "layouts_wave.h"
#include "layouts_webp.h"

// The layout that decodes chunk id inside a list of type holder (0 at the
// top level), after a stream header of stream_type; the detailed dump's
// own layouts only, unless verbose.  Null when there is none.
const Row* dump_layout_of(FourCC id, FourCC holder, FourCC stream_type, bool verbose);
