// Every header layout, and the choice of one for a chunk.
#pragma once

#include "fields.h"
#include "layouts_avi.h"
#include "layouts_iff.h"
#include "layouts_misc.h"
#include "layouts_wave.h"
#include "layouts_webp.h"

