#include "driver.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // Memory freed at the top of the heap goes back to the system from
    // 64 KiB on, and the heap grows by 16 KiB more than it needs, not by
    // 128: the chunk stack of a deeply nested file leaves the heap as it
    // grows, and its old block would stay resident.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024);
#endif
    return rifftree_main(argc, argv);
}
