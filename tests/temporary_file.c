/*
 * Opens a self-deleting temporary file, through tmpfile or, on Windows, by trying up to 100 names.
 */
#include "temporary_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

FILE *temporary_file(void)
{
    /* Shared by all threads and incremented atomically, so two calls in one process never try the
       same number. */
    static volatile LONG made;
    char directory[MAX_PATH + 1], name[MAX_PATH + 64];
    DWORD length = GetTempPathA(sizeof directory, directory);
    if (length == 0 || length > MAX_PATH)
        return NULL;
    for (int attempt = 0; attempt < 100; attempt++) {
        snprintf(name, sizeof name, "%svintrel-%d-%ld.tmp", directory, _getpid(),
                 (long)InterlockedIncrement(&made));
        int fd = _open(name, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                       _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            FILE *file = _fdopen(fd, "w+b");
            /* Only a successful _fdopen takes over fd; otherwise closing it here also deletes the
               file. */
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
