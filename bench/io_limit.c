/* The I/O limit of a run: what the machine needs to read the inputs the
 * way rifftree reads them and to write what it prints, with no walking,
 * checking or formatting at all.
 *
 *   io_limit PLAN OUTPUT
 *
 * PLAN is the system calls of one rifftree run, one a line, as
 * bench/measure.py takes them from strace:
 *   O PATH             open PATH for reading
 *   R COUNT OFFSET     pread COUNT bytes at OFFSET from the file open last
 *   C                  close it
 * OUTPUT is what that run printed: as many bytes are written to standard
 * output in blocks of the size rifftree writes.  The bench writes to
 * /dev/null, which takes a block without reading it, so each block is the
 * same buffer: what the bytes cost to have in memory is the formatting's
 * share, not the I/O's. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kWriteBlock = 64 * 1024, kReadMax = 1 << 20 };

/* The file mapped with its pages in place: what a run holds in memory
 * before it writes, at the cost of one call. */
static char *map_file(const char *path, size_t *n)
{
    int fd = open(path, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return NULL;
    *n = (size_t)st.st_size;
    void *p = st.st_size ? mmap(NULL, *n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_POPULATE, fd, 0) : NULL;
    close(fd);
    if (st.st_size == 0) return calloc(1, 1);
    return p == MAP_FAILED ? NULL : p;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s PLAN OUTPUT\n", argv[0]);
        return 2;
    }
    size_t plan_n;
    char *plan = map_file(argv[1], &plan_n);
    struct stat out_st;
    static char buf[kReadMax];
    if (!plan || stat(argv[2], &out_st) != 0) {
        perror("io_limit");
        return 1;
    }
    int fd = -1;
    for (char *line = plan, *end = plan + plan_n; line < end;) {
        char *nl = memchr(line, '\n', (size_t)(end - line));
        if (!nl) break;
        *nl = '\0';
        if (line[0] == 'O') {
            fd = open(line + 2, O_RDONLY);
        } else if (line[0] == 'R' && fd >= 0) {
            long long count, offset;
            if (sscanf(line + 2, "%lld %lld", &count, &offset) == 2 && count > 0)
                if (pread(fd, buf, count < kReadMax ? (size_t)count : kReadMax, (off_t)offset) < 0) return 1;
        } else if (line[0] == 'C' && fd >= 0) {
            close(fd);
            fd = -1;
        }
        line = nl + 1;
    }
    const size_t out_n = (size_t)out_st.st_size;
    memset(buf, ' ', kWriteBlock);
    for (size_t at = 0; at < out_n; at += kWriteBlock) {
        size_t n = out_n - at < kWriteBlock ? out_n - at : kWriteBlock;
        if (write(STDOUT_FILENO, buf, n) != (ssize_t)n) return 1;
    }
    return 0;
}
