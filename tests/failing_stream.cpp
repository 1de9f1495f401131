#include "failing_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "temporary_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

// There is no stream over functions of one's own on Windows.  A stream
// that ends at its end is a temporary file holding the bytes; one that
// fails is the reading end of a named pipe, whose writer sends the bytes
// before the failure, waits until the reader has taken them all, and
// then disconnects the pipe, which fails the next read.  The C runtime
// tells no position on a pipe.
const int failing_stream_errno = EINVAL;

namespace {

FILE *file_holding(const std::string &bytes)
{
    FILE *file = temporary_file();
    if (file && (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
                 std::fseek(file, 0, SEEK_SET) != 0)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

void serve(HANDLE server, HANDLE client, const std::string *bytes, size_t count)
{
    DWORD written = 0, waiting = 1;
    for (size_t at = 0; at < count; at += written)
        if (!WriteFile(server, bytes->data() + at, static_cast<DWORD>(count - at), &written, nullptr))
            break;
    while (waiting && PeekNamedPipe(client, nullptr, 0, nullptr, &waiting, nullptr))
        Sleep(0);
    DisconnectNamedPipe(server);
    CloseHandle(server);
}

} // namespace

FILE *open_failing_stream(FailingSource *source)
{
    if (source->fail_at >= source->bytes->size())
        return file_holding(*source->bytes);
    static std::atomic<unsigned> made{0};
    std::string name = "\\\\.\\pipe\\vintrel-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(made++);
    HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE)
        return nullptr;
    HANDLE client = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    int fd = client == INVALID_HANDLE_VALUE
                 ? -1
                 : _open_osfhandle(reinterpret_cast<intptr_t>(client), _O_RDONLY | _O_BINARY);
    FILE *stream = fd >= 0 ? _fdopen(fd, "rb") : nullptr;
    if (!stream) {
        if (fd >= 0)
            _close(fd);
        else if (client != INVALID_HANDLE_VALUE)
            CloseHandle(client);
        CloseHandle(server);
        return nullptr;
    }
    source->served = source->fail_at;
    std::thread(serve, server, client, source->bytes, source->fail_at).detach();
    return stream;
}

#ifndef _UCRT
// A stream of the classic C runtime (msvcrt) over bytes in memory, as its
// own string functions make one: reads take the bytes and then find the
// end.  A stream it did not open is locked through the critical section
// that follows it.
struct ModelInput::InMemory {
    FILE stream;
    CRITICAL_SECTION lock;
    std::string bytes;
};

ModelInput::ModelInput(FailingSource *source, size_t)
    : in_memory_(new InMemory{})
{
    InMemory &memory = *in_memory_;
    memory.bytes.assign(*source->bytes, 0, source->fail_at);
    InitializeCriticalSection(&memory.lock);
    memory.stream._base = memory.stream._ptr = &memory.bytes[0];
    memory.stream._cnt = static_cast<int>(memory.bytes.size());
    memory.stream._bufsiz = memory.stream._cnt;
    memory.stream._flag = _IOREAD | _IOSTRG;
    memory.stream._file = -1;
    stream_ = &memory.stream;
}

ModelInput::~ModelInput()
{
    DeleteCriticalSection(&in_memory_->lock);
    delete in_memory_;
}

long ModelInput::position() const { return static_cast<long>(stream_->_ptr - stream_->_base); }
#else
ModelInput::ModelInput(FailingSource *source, size_t)
    : stream_(file_holding(source->bytes->substr(0, source->fail_at)))
{
}

ModelInput::~ModelInput()
{
    if (stream_)
        std::fclose(stream_);
}

long ModelInput::position() const { return std::ftell(stream_); }
#endif

#else
#include <sys/types.h>

const int failing_stream_errno = EIO;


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
#endif

int set_buffer(FILE *fp, std::vector<char> &buffer)
{
#ifdef _WIN32
    // The Windows C runtime takes no buffer of one byte; without one it
    // reads a byte at a time, as a buffer of one byte would.
    if (buffer.size() == 1)
        return setvbuf(fp, nullptr, _IONBF, 0);
#endif
    if (buffer.empty())
        return setvbuf(fp, nullptr, _IONBF, 0);
    return setvbuf(fp, buffer.data(), _IOFBF, buffer.size());
}

#ifndef _WIN32
ModelInput::ModelInput(FailingSource *source, size_t buffer_size)
    : stream_(open_failing_stream(source)), buffer_(buffer_size)
{
    if (stream_ && set_buffer(stream_, buffer_) != 0) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
}

ModelInput::~ModelInput()
{
    if (stream_)
        std::fclose(stream_);
}

long ModelInput::position() const { return std::ftell(stream_); }
#endif
