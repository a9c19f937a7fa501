/* Preloaded into rifftree by the end-to-end tests, to play a failing disk:
 *   RIFFTREE_SHIM_PREAD_FAIL=N     the N-th pread and every later one fail
 *                                   with EIO (the first is 1);
 *   RIFFTREE_SHIM_DENY_OPEN=P      opening the path P fails with EACCES, as
 *                                   for a file without read permission
 *                                   (which root could still read);
 *   RIFFTREE_SHIM_EIO_PATH=P       every pread of the file opened as P fails
 *                                   with EIO, other files read as usual;
 *   RIFFTREE_SHIM_COUNT_TO=P       at exit, the number of preads made is
 *                                   written to the file P. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static long preads;
static int eio_fd = -1;

static int pread_fails(int fd)
{
    const char* at = getenv("RIFFTREE_SHIM_PREAD_FAIL");
    ++preads;
    return (fd >= 0 && fd == eio_fd) || (at && preads >= atol(at));
}

__attribute__((destructor)) static void write_count(void)
{
    const char* to = getenv("RIFFTREE_SHIM_COUNT_TO");
    FILE* f = to ? fopen(to, "w") : NULL;
    if (!f) return;
    fprintf(f, "%ld\n", preads);
    fclose(f);
}

typedef ssize_t (*pread_fn)(int, void*, size_t, off_t);

static ssize_t fail_or_pread(const char* name, int fd, void* buf, size_t n, off_t at)
{
    if (pread_fails(fd)) {
        errno = EIO;
        return -1;
    }
    pread_fn real;
    /* The cast through void** that POSIX gives for dlsym's result. */
    *(void**)&real = dlsym(RTLD_NEXT, name);
    return real(fd, buf, n, at);
}

ssize_t pread(int fd, void* buf, size_t n, off_t at) { return fail_or_pread("pread", fd, buf, n, at); }
ssize_t pread64(int fd, void* buf, size_t n, off_t at) { return fail_or_pread("pread64", fd, buf, n, at); }

typedef int (*open_fn)(const char*, int, ...);

static int deny_or_open(const char* name, const char* path, int flags, va_list ap)
{
    const char* denied = getenv("RIFFTREE_SHIM_DENY_OPEN");
    if (denied && strcmp(path, denied) == 0) {
        errno = EACCES;
        return -1;
    }
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
    open_fn real;
    *(void**)&real = dlsym(RTLD_NEXT, name);
    int fd = real(path, flags, mode);
    const char* eio = getenv("RIFFTREE_SHIM_EIO_PATH");
    if (fd >= 0 && eio && strcmp(path, eio) == 0) eio_fd = fd;
    return fd;
}

typedef int (*close_fn)(int);

int close(int fd)
{
    if (fd == eio_fd) eio_fd = -1;
    close_fn real;
    *(void**)&real = dlsym(RTLD_NEXT, "close");
    return real(fd);
}

int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    int fd = deny_or_open("open", path, flags, ap);
    va_end(ap);
    return fd;
}

int open64(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    int fd = deny_or_open("open64", path, flags, ap);
    va_end(ap);
    return fd;
}
