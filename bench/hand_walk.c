/* A simple hand-written walker, for comparison: maps a RIFF file into
 * memory, walks its chunk tree like `rifftree -s` and prints the same lines.
 *
 *   hand_walk printf FILE...   formats with printf, indentation four spaces at a time
 *   hand_walk fast FILE...     formats by hand into one large buffer
 *
 * It does no checking beyond staying inside the mapping.  It is no limit of
 * what the machine allows: bench/io_limit.c measures that. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

/* Each file is mapped whole and walked in one loop without recursion: an array of open lists,
   grown on demand, stands in for the call stack. Every chunk header met goes to the line
   formatter, which either calls printf or appends to a shared static buffer through the put
   helpers. That buffer outlives a single file, so it must be flushed before anything else prints
   and at the end. */
struct level { int64_t offset, end; };

static char out[1 << 20];
static size_t used;
static int fast;

static void flush_out(void) { fwrite(out, 1, used, stdout); used = 0; }

/* Whatever does not fit forces a flush first, so the output order holds; pieces larger than the
   buffer bypass it until the rest fits. */
static void put(const char *p, size_t n)
{
    if (n > sizeof out - used) flush_out();
    while (n > sizeof out) { fwrite(p, 1, sizeof out, stdout); p += sizeof out; n -= sizeof out; }
    memcpy(out + used, p, n);
    used += n;
}

static void hex(uint64_t v, int digits)
{
    char t[16];
    int n = 0;
    /* Digits fill t from its end backwards, and zero still yields one digit: 1A with digits 8
       becomes 0000001A. */
    do { t[15 - n++] = "0123456789ABCDEF"[v & 15]; v >>= 4; } while (v);
    while (n < digits) t[15 - n++] = '0';
    put(t + 16 - n, (size_t)n);
}

static void indent(int depth)
{
    static char spaces[4096];
    if (!spaces[0]) memset(spaces, ' ', sizeof spaces);
    size_t n = 4 * (size_t)depth;
    while (n) { size_t k = n < sizeof spaces ? n : sizeof spaces; put(spaces, k); n -= k; }
}

static void line(int64_t pos, int depth, const unsigned char *h, int has_type)
{
    /* The cast keeps a top byte of 80 or more from shifting into the sign bit of an int. */
    uint32_t size = h[4] | h[5] << 8 | h[6] << 16 | (uint32_t)h[7] << 24;
    if (!fast) {
        printf("%08lX ", (long)pos);
        for (int i = 0; i < depth; i++) printf("    ");
        printf("%c%c%c%c (%08lX)", h[0], h[1], h[2], h[3], (unsigned long)size);
        if (has_type) printf(" '%c%c%c%c'\n", h[8], h[9], h[10], h[11]);
        else printf("\n");
        return;
    }
    hex((uint64_t)pos, 8);
    put(" ", 1);
    indent(depth);
    put((const char *)h, 4);
    put(" (", 2);
    hex(size, 8);
    if (has_type) {
        put(") '", 3);
        put((const char *)h + 8, 4);
        put("'\n", 2);
    } else {
        put(")\n", 2);
    }
}

static int walk(const unsigned char *p, int64_t len)
{
    size_t cap = 64, depth = 0;
    struct level *lv = malloc(cap * sizeof *lv);
    /* Level 0 is the file itself, not a chunk, so top-level chunks print at depth 0. */
    lv[0].offset = 0;
    lv[0].end = len;
    int64_t pos = 0;
    for (;;) {
        /* An empty file ends here, before its null mapping is read. */
        if (pos + 8 > len) { free(lv); return -1; }
        const unsigned char *h = p + pos;
        uint32_t size = h[4] | h[5] << 8 | h[6] << 16 | (uint32_t)h[7] << 24;
        int is_list = !memcmp(h, "RIFF", 4) || !memcmp(h, "LIST", 4);
        if (is_list && pos + 12 > len) { free(lv); return -1; }
        line(pos, (int)depth, h, is_list);
        if (is_list && size > 4) {
            if (++depth == cap) lv = realloc(lv, (cap *= 2) * sizeof *lv);
            lv[depth].offset = pos;
            lv[depth].end = pos + 8 + size;
            pos += 12;
            continue;
        }
        for (;;) {
            /* Odd sizes are padded to even, 5 to 6, in 64 bits so that FFFFFFFF does not wrap to
               0. */
            int64_t next = pos + 8 + (((int64_t)size + 1) & ~(int64_t)1);
            if (next < lv[depth].end) { pos = next; break; }
            if (depth == 0) { free(lv); return 0; }
            pos = lv[depth].offset;
            /* Climbing restores the list's own size, so the next pass steps past the list whatever
               its last child declared. */
            size = (uint32_t)(lv[depth].end - pos - 8);
            depth--;
        }
    }
}

int main(int argc, char **argv)
{
    if (argc < 3) { fprintf(stderr, "usage: %s printf|fast FILE...\n", argv[0]); return 2; }
    fast = !strcmp(argv[1], "fast");
    for (int i = 2; i < argc; i++) {
        int fd = open(argv[i], O_RDONLY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st)) { printf("%s can not open.\n", argv[i]); return 255; }
        void *map = st.st_size ? mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0) : NULL;
        int r = walk(map, st.st_size);
        if (map) munmap(map, (size_t)st.st_size);
        close(fd);
        /* Buffered lines must go out before the message to keep their order. */
        if (r) { if (fast) flush_out(); printf("chunk error.\n"); return 255; }
    }
    flush_out();
    return 0;
}
