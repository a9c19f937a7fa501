// The check: problems of a file, found as the walk goes and handed to the
// writer as problem events.  It watches the walk: the walk knows nothing
// of it.
#pragma once

#include "chunk.h"
#include "run.h"

// The check's hooks on the walk; its state is its own (check_state.h).
extern const WalkObserver kCheckObserver;
