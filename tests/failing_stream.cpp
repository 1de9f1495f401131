#include "failing_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/types.h>

namespace {

ssize_t source_read(void *cookie, char *into, size_t size)
{
    auto *source = static_cast<FailingSource *>(cookie);
    if (source->served >= source->fail_at) {
        if (source->fail_at >= source->bytes->size())
            return 0;
        errno = EIO;
        return -1;
    }
    size_t n = std::min(size, source->fail_at - source->served);
    std::memcpy(into, source->bytes->data() + source->served, n);
    source->served += n;
    return static_cast<ssize_t>(n);
}

int source_seek(void *cookie, off64_t *offset, int whence)
{
    auto *source = static_cast<FailingSource *>(cookie);
    if (whence != SEEK_CUR || *offset != 0)
        return -1;
    *offset = static_cast<off64_t>(source->served);
    return 0;
}

} // namespace

FILE *open_failing_stream(FailingSource *source)
{
    cookie_io_functions_t io{};
    io.read = source_read;
    io.seek = source_seek;
    return fopencookie(source, "r", io);
}
