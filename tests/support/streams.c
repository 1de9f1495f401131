/*
 * Makes real stdio streams over bytes the caller supplies: files, pipes, and streams whose reads
 * fail at a chosen byte, plus a copy of bytes that ends against an unreadable page. The custom
 * streams share one struct failing_source, whose served count moves forward as bytes are handed to
 * stdio and is compared with fail_at to decide when to fail. The makers return null on failure.
 * _GNU_SOURCE has to precede every header, or fopencookie is not declared.
 */
#define _GNU_SOURCE
#include "streams.h"

#include <errno.h>
#include <string.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/types.h>
#include <unistd.h>
#endif

#ifdef _WIN32
FILE *temporary_file(void)
{
    static volatile LONG made;
    char directory[MAX_PATH + 1], name[MAX_PATH + 64];
    DWORD length = GetTempPathA(sizeof directory, directory);
    /* GetTempPathA gives zero on failure and the length it needs when the buffer is too small, so
       both ends are checked. */
    if (length == 0 || length > MAX_PATH)
        return NULL;
    for (int attempt = 0; attempt < 100; attempt++) {
        snprintf(name, sizeof name, "%svintrel-%d-%ld.tmp", directory, _getpid(),
                 (long)InterlockedIncrement(&made));
        /* _O_EXCL refuses a name that exists, and the loop then tries the next counter value.
           _O_TEMPORARY deletes the file when its descriptor is closed. */
        int fd = _open(name, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                       _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            FILE *file = _fdopen(fd, "w+b");
            if (!file)
                _close(fd);
            return file;
        }
    }
    return NULL;
}
#else
FILE *temporary_file(void) { return tmpfile(); }
#endif

int setvbuf_with(FILE *stream, char *buffer, size_t size)
{
#ifdef _WIN32
    /* The Windows C runtime rejects a full buffer of fewer than 2 bytes, so size 1 becomes
       unbuffered there. */
    if (size == 1)
        size = 0;
#endif
    if (size == 0)
        return setvbuf(stream, NULL, _IONBF, 0);
    return setvbuf(stream, buffer, _IOFBF, size);
}

/* The buffer is set before any other operation, as setvbuf requires, and must outlive the stream.
   The seek both rewinds and permits reading after the write. */
FILE *file_holding(const char *bytes, size_t size, char *buffer, size_t buffer_size)
{
    FILE *file = temporary_file();
    if (file && (setvbuf_with(file, buffer, buffer_size) != 0 ||
                 fwrite(bytes, 1, size, file) != size || fseek(file, 0, SEEK_SET) != 0)) {
        fclose(file);
        return NULL;
    }
    return file;
}

/* Everything is written before anyone reads, so size must fit in the pipe's capacity or the write
   blocks for good. Closing the writing end is what lets the reader reach end of input. */
FILE *pipe_holding(const char *bytes, size_t size)
{
    int ends[2];
#ifdef _WIN32
    if (_pipe(ends, 65536, _O_BINARY) != 0)
        return NULL;
    int written = _write(ends[1], bytes, (unsigned)size) == (int)size;
    _close(ends[1]);
    FILE *stream = written ? _fdopen(ends[0], "rb") : NULL;
    if (!stream)
        _close(ends[0]);
#else
    if (pipe(ends) != 0)
        return NULL;
    int written = write(ends[1], bytes, size) == (ssize_t)size;
    close(ends[1]);
    FILE *stream = written ? fdopen(ends[0], "rb") : NULL;
    if (!stream)
        close(ends[0]);
#endif
    return stream;
}

#ifdef _WIN32
/* There is no stream over functions of one's own on Windows.  A stream
   that ends at its end is a temporary file holding the bytes; one that
   fails is the reading end of a named pipe, whose writer sends the bytes
   before the failure, waits until the reader has taken them all, and
   then disconnects the pipe, which fails the next read.  The C runtime
   tells no position on a pipe. */
const int failing_stream_errno = EINVAL;

struct serving {
    HANDLE server, client;
    const char *bytes;
    size_t count;
};

static DWORD WINAPI serve(void *arg)
{
    /* The thread owns the heap block, so it copies the fields out and frees it at once. The bytes
       themselves are not copied and must stay valid until written. */
    struct serving s = *(struct serving *)arg;
    free(arg);
    DWORD written = 0, waiting = 1;
    for (size_t at = 0; at < s.count; at += written)
        if (!WriteFile(s.server, s.bytes + at, (DWORD)(s.count - at), &written, NULL))
            break;
    /* Disconnecting discards unread bytes, hence the wait for an empty pipe. A failed peek also
       ends the loop. */
    while (waiting && PeekNamedPipe(s.client, NULL, 0, NULL, &waiting, NULL))
        Sleep(0);
    DisconnectNamedPipe(s.server);
    CloseHandle(s.server);
    return 0;
}

FILE *open_failing_stream(struct failing_source *source)
{
    static volatile LONG made;
    if (source->fail_at >= source->size)
        return file_holding(source->bytes, source->size, NULL, 4096);
    char name[128];
    snprintf(name, sizeof name, "\\\\.\\pipe\\vintrel-%lu-%ld", GetCurrentProcessId(),
             (long)InterlockedIncrement(&made));
    HANDLE server = CreateNamedPipeA(name, PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, NULL);
    if (server == INVALID_HANDLE_VALUE)
        return NULL;
    HANDLE client = CreateFileA(name, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    int fd = client == INVALID_HANDLE_VALUE
                 ? -1
                 : _open_osfhandle((intptr_t)client, _O_RDONLY | _O_BINARY);
    FILE *stream = fd >= 0 ? _fdopen(fd, "rb") : NULL;
    struct serving *s = stream ? malloc(sizeof *s) : NULL;
    HANDLE thread = NULL;
    if (s) {
        struct serving made_now = {server, client, source->bytes, source->fail_at};
        *s = made_now;
        thread = CreateThread(NULL, 0, serve, s, 0, NULL);
    }
    /* Ownership passes from client to fd to stream, so only the outermost one that exists is
       closed. */
    if (!thread) {
        free(s);
        if (stream)
            fclose(stream);
        else if (fd >= 0)
            _close(fd);
        else if (client != INVALID_HANDLE_VALUE)
            CloseHandle(client);
        CloseHandle(server);
        return NULL;
    }
    CloseHandle(thread);
    /* Set at once to the final count, whatever the reader has taken so far. */
    source->served = source->fail_at;
    return stream;
}

#else
const int failing_stream_errno = EIO;

/* With size 10 and fail_at 4, a request for 4096 bytes gives 4, and each later one fails with EIO.
   With fail_at 10 or more, all 10 bytes come and then end of input. */
static ssize_t source_read(void *cookie, char *into, size_t size)
{
    struct failing_source *source = cookie;
    size_t end = source->fail_at < source->size ? source->fail_at : source->size;
    if (source->served >= end) {
        if (end == source->size)
            return 0;
        errno = EIO;
        return -1;
    }
    if (size > end - source->served)
        size = end - source->served;
    memcpy(into, source->bytes + source->served, size);
    source->served += size;
    return (ssize_t)size;
}

/* Supports only asking for the current position, which is what ftell needs; real seeks fail. */
static int source_seek(void *cookie, off64_t *offset, int whence)
{
    struct failing_source *source = cookie;
    if (whence != SEEK_CUR || *offset != 0)
        return -1;
    *offset = (off64_t)source->served;
    return 0;
}

/* The source is the cookie itself, so it must outlive the stream; closing the stream does not free
   it. */
FILE *open_failing_stream(struct failing_source *source)
{
    cookie_io_functions_t io = {source_read, NULL, source_seek, NULL};
    return fopencookie(source, "r", io);
}

static ssize_t flaky_read(void *cookie, char *into, size_t size)
{
    struct failing_source *source = cookie;
    /* Moving fail_at out of reach makes the failure happen once. With size 10 and fail_at 4, reads
       give 4 bytes, an error, the other 6, then end. Unlike source_read, this also fails when
       fail_at equals size. */
    if (source->served >= source->fail_at && source->fail_at <= source->size) {
        source->fail_at = (size_t)-1;
        errno = EIO;
        return -1;
    }
    return source_read(cookie, into, size);
}

FILE *open_flaky_stream(struct failing_source *source)
{
    cookie_io_functions_t io = {flaky_read, NULL, source_seek, NULL};
    return fopencookie(source, "r", io);
}

static ssize_t read_leaving_enomem(void *cookie, char *into, size_t size)
{
    ssize_t n = source_read(cookie, into, size);
    /* Set after successful reads and at the end too, so errno says nothing about whether the read
       failed. */
    errno = ENOMEM;
    return n;
}

FILE *stream_leaving_enomem(struct failing_source *source)
{
    cookie_io_functions_t io = {read_leaving_enomem, NULL, source_seek, NULL};
    source->fail_at = source->size;
    return fopencookie(source, "r", io);
}
#endif

/* One region, made once, whose last byte is followed by a page that
   cannot be read. */
#define GUARDED_SIZE ((size_t)1 << 20)

#ifdef _WIN32
static char *guarded_region(void)
{
    static char *region;
    if (!region) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        char *pages = VirtualAlloc(NULL, GUARDED_SIZE + info.dwPageSize, MEM_RESERVE | MEM_COMMIT,
                                   PAGE_READWRITE);
        DWORD old;
        if (pages && VirtualProtect(pages + GUARDED_SIZE, info.dwPageSize, PAGE_NOACCESS, &old))
            region = pages;
    }
    return region;
}
#else
#include <sys/mman.h>

static char *guarded_region(void)
{
    static char *region;
    if (!region) {
        size_t page = (size_t)sysconf(_SC_PAGESIZE);
        char *pages = mmap(NULL, GUARDED_SIZE + page, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        /* mprotect needs a page-aligned address, so GUARDED_SIZE must be a multiple of the page
           size. The region is remembered only once both steps succeed. */
        if (pages != MAP_FAILED && mprotect(pages + GUARDED_SIZE, page, PROT_NONE) == 0)
            region = pages;
    }
    return region;
}
#endif

/* The copy is placed so its end meets the guard page: 3 bytes start at offset 1048573, and reading
   a fourth faults. Each call reuses the region, so it may overwrite an earlier copy. For size 0
   the pointer is to the guard page and must not be read. */
const char *guarded_copy(const char *bytes, size_t size)
{
    char *region = guarded_region();
    if (!region || size > GUARDED_SIZE)
        return NULL;
    char *copy = region + GUARDED_SIZE - size;
    if (size)
        memcpy(copy, bytes, size);
    return copy;
}
