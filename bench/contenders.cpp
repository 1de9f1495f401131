#include "contenders.h"

#include "peers.h"

#include "routine_builds.h"

#include <vintrel_readline.h>

#include <cstdlib>

#ifdef VINTREL_BENCH_VARIANT_FUNCTION
// Another source of the routine, named by VINTREL_BENCH_VARIANT_SOURCE.
extern "C" char *VINTREL_BENCH_VARIANT_FUNCTION(FILE *, int *, size_t *);
#endif

namespace {

template <char *(*Read)(FILE *, int *, size_t *)>
class RoutineLines final : public LineReader {
public:
    char *next(FILE *stream, size_t *length) override
    {
        return Read(stream, &counter_, length);
    }

private:
    int counter_ = 0;
};

class GetlineLines final : public LineReader {
public:
    ~GetlineLines() override { std::free(reader_.physical); }
    char *next(FILE *stream, size_t *length) override
    {
        return getline_next(&reader_, stream, length);
    }

private:
    getline_reader reader_ = {nullptr, 0};
};

#ifdef VINTREL_BENCH_FPARSELN
class FparselnLines final : public LineReader {
public:
    char *next(FILE *stream, size_t *length) override { return fparseln_next(stream, length); }
};
#endif

template <class Reader>
std::unique_ptr<LineReader> make() { return std::make_unique<Reader>(); }

template <class Reader>
size_t read_all(FILE *stream)
{
    Reader reader;
    size_t total = 0, length = 0;
    while (char *line = reader.next(stream, &length)) {
        total += length;
        std::free(line);
    }
    return total;
}

size_t copy_scan_into_page(FILE *stream)
{
    static char buffer[4096];
    return copy_scan(stream, buffer, sizeof buffer);
}

} // namespace

const std::vector<Contender> &contenders()
{
    static const std::vector<Contender> all = {
        {"vintrel_readline", "vintrel_readline", true, make<RoutineLines<vintrel_readline>>,
         read_all<RoutineLines<vintrel_readline>>},
#ifdef VINTREL_BENCH_VARIANT_FUNCTION
        {VINTREL_BENCH_VARIANT_NAME, VINTREL_BENCH_VARIANT_FUNCTION_NAME, true,
         make<RoutineLines<VINTREL_BENCH_VARIANT_FUNCTION>>,
         read_all<RoutineLines<VINTREL_BENCH_VARIANT_FUNCTION>>},
#endif
        {"getline+normaliser", "getline_next", false, make<GetlineLines>, read_all<GetlineLines>},
#ifdef VINTREL_BENCH_FPARSELN
        {"fparseln+collapse", "fparseln_next", false, make<FparselnLines>,
         read_all<FparselnLines>},
#endif
        {"byte_at_a_time", "vintrel_readline_bytes", false,
         make<RoutineLines<vintrel_readline_bytes>>, read_all<RoutineLines<vintrel_readline_bytes>>},
        {"fgetc_loop", "vintrel_readline_fgetc", false, make<RoutineLines<vintrel_readline_fgetc>>,
         read_all<RoutineLines<vintrel_readline_fgetc>>},
    };
    return all;
}

const std::vector<Floor> &floors()
{
    static const std::vector<Floor> all = {
        {"bare_scan", "bare_scan", bare_scan},
        {"copy_scan", "copy_scan", copy_scan_into_page},
    };
    return all;
}

const Contender *contender_by_name(const std::string &name)
{
    for (const Contender &c : contenders())
        if (name == c.name)
            return &c;
    return nullptr;
}

const Floor *floor_by_name(const std::string &name)
{
    for (const Floor &f : floors())
        if (name == f.name)
            return &f;
    return nullptr;
}

std::string read_everything(LineReader &reader, FILE *stream)
{
    std::string all;
    size_t length = 0;
    while (char *line = reader.next(stream, &length)) {
        all.append(line, length);
        all += '\n';
        std::free(line);
    }
    return all;
}
