/* Every build of the routine, through vintrel_readline and through the
   reader without options, against the same reading with fgetc, byte by
   byte, over streams of every shape: with no buffer and buffers that
   cut blocks anywhere, in memory, through a pipe that hands over a few
   bytes at a time, failing after each early byte, and with the caller
   reading and pushing bytes back between calls.  Each call's line,
   length, counter, indicators and position, and what the caller then
   reads, must be the same: what a caller sees does not depend on how the
   routine takes the bytes.  Then every byte value at every offset of a
   block, through every build.  A reader of the same bytes in memory, and
   of a read function, must give what a stream's gives.  In C, so that it
   runs wherever the library does, on every C library. */
#define _GNU_SOURCE
#include "routine_builds.h"
#include "streams.h"
#include "vintrel_readline.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef _WIN32
#include <pthread.h>
#include <unistd.h>
#define VINTREL_HAVE_PIPES 1
#endif

/* Each way of reading (routine_builds.h), through each of its ways in,
   vintrel_readline and the reader without options, is compared with
   the fgetc way's. */
static const struct routine_way *fgetc_way;

static const struct routine_way *way_named(const char *name)
{
    for (size_t w = 0; w < routine_way_count; w++)
        if (strcmp(routine_ways[w].name, name) == 0)
            return &routine_ways[w];
    abort();
}

struct input {
    const char *bytes;
    size_t size;
};

/* What a caller does before each call: nothing, read a byte, or push a
   byte back. */
enum action { none, read_a_byte, push_back };

struct run {
    struct input input;
    int shape;
    enum action action;
    int pushed; /* the byte pushed back */
};

/* A growing record of everything a caller sees. */
struct transcript {
    char *text;
    size_t size, capacity;
};

static void record(struct transcript *t, const void *bytes, size_t size)
{
    if (t->size + size > t->capacity) {
        t->capacity = 2 * (t->size + size);
        t->text = realloc(t->text, t->capacity);
        if (!t->text)
            abort();
    }
    memcpy(t->text + t->size, bytes, size);
    t->size += size;
}

static void record_number(struct transcript *t, const char *what, long value)
{
    char text[48];
    int size = snprintf(text, sizeof text, " %s=%ld", what, value);
    record(t, text, (size_t)size);
}

/* Streams that hand over a few bytes at a time, from a thread of their
   own, so that each read returns what has come so far. */
#ifdef VINTREL_HAVE_PIPES
struct feeder {
    int fd;
    struct input input;
};

static void *feed(void *arg)
{
    struct feeder *f = arg;
    for (size_t at = 0, piece = 1; at < f->input.size; at += piece, piece = piece % 3 + 1) {
        if (piece > f->input.size - at)
            piece = f->input.size - at;
        if (write(f->fd, f->input.bytes + at, piece) != (ssize_t)piece)
            abort();
    }
    close(f->fd);
    return NULL;
}
#endif

/* The shapes: a file with no buffer, with buffers of these sizes, and
   with the C library's own; memory; a pipe; and reads failing after 0 to
   39 bytes. */
static const size_t buffer_sizes[] = {1, 2, 3, 7, 16, 17, 31, 64, 65536};
enum {
    unbuffered,
    first_buffer_size,
    default_buffer = first_buffer_size + sizeof buffer_sizes / sizeof buffer_sizes[0],
    in_memory,
    through_a_pipe,
    first_failing,
    shapes = first_failing + 40
};

struct open_stream {
    FILE *file;
    char *buffer;
#ifdef VINTREL_HAVE_PIPES
    pthread_t feeder_thread;
    struct feeder feeder;
    int fed;
#endif
    struct failing_source failing;
};

/* Opens `input` in `shape`; false where the platform has no such shape. */
static int open_shape(struct open_stream *s, struct input input, int shape)
{
    memset(s, 0, sizeof *s);
    if (shape >= first_failing) {
        struct failing_source failing = {input.bytes, input.size, (size_t)(shape - first_failing), 0};
        s->failing = failing;
        s->file = open_failing_stream(&s->failing);
        return s->file != NULL;
    }
    if (shape == through_a_pipe) {
#ifdef VINTREL_HAVE_PIPES
        int ends[2];
        if (pipe(ends) != 0 || !(s->file = fdopen(ends[0], "r")))
            abort();
        s->feeder.fd = ends[1];
        s->feeder.input = input;
        if (pthread_create(&s->feeder_thread, NULL, feed, &s->feeder) != 0)
            abort();
        s->fed = 1;
        return 1;
#else
        return 0;
#endif
    }
    if (shape == in_memory) {
#ifndef _WIN32
        /* fmemopen of nothing is not portable; an empty file stands in. */
        if (input.size) {
            s->file = fmemopen((void *)input.bytes, input.size, "r");
            return s->file != NULL;
        }
#else
        return 0;
#endif
    }
    if (shape == default_buffer || shape == in_memory) {
        s->file = temporary_file();
        if (!s->file || fwrite(input.bytes, 1, input.size, s->file) != input.size ||
            fseek(s->file, 0, SEEK_SET) != 0)
            abort();
        return 1;
    }
    size_t size = shape == unbuffered ? 0 : buffer_sizes[shape - first_buffer_size];
    s->buffer = size ? malloc(size) : NULL;
    s->file = file_holding(input.bytes, input.size, s->buffer, size);
    if (!s->file)
        abort();
    return 1;
}

static void close_shape(struct open_stream *s)
{
#ifdef VINTREL_HAVE_PIPES
    /* Whatever the calls left unread, the feeder finishes first. */
    if (s->fed) {
        while (fgetc(s->file) != EOF)
            continue;
        pthread_join(s->feeder_thread, NULL);
    }
#endif
    fclose(s->file);
    free(s->buffer);
}

/* Files and memory are read again from the start; pipes and failing
   reads are made anew for each reading. */
static int made_anew(int shape) { return shape == through_a_pipe || shape >= first_failing; }

/* Reads every line of the stream `s` of the run with `b`'s
   vintrel_readline, or with its reader, recording what a caller sees.  A
   reader's call that gives no line must report what the stream's
   indicators say. */
static void transcribe(const struct run *r, struct open_stream *s, const struct routine_way *b,
                       int with_reader, struct transcript *t)
{
    if (made_anew(r->shape) && !open_shape(s, r->input, r->shape))
        abort();
    rewind(s->file);
    struct vintrel_reader reader = {0};
    reader.stream = s->file;
    int counter = reader.line_counter = r->action == push_back ? 7 : 0;
    for (int call = 0; call < 1000; call++) {
        if (r->action == read_a_byte && call % 2 == 1)
            record_number(t, "fgetc", fgetc(s->file));
        if (r->action == push_back && call % 2 == 0)
            record_number(t, "ungetc", ungetc(r->pushed, s->file));
        char *line;
        size_t length = 0;
        if (with_reader) {
            int status = b->next(&reader);
            line = status == VINTREL_LINE ? reader.line : NULL;
            length = reader.length;
            counter = reader.line_counter;
            if (!line && status != (ferror(s->file) ? VINTREL_READ_ERROR : VINTREL_END))
                record_number(t, "wrong status", status);
            record_number(t, "status", status);
            if (status == VINTREL_READ_ERROR) {
                record(t, reader.line, reader.length + 1);
                record_number(t, "first", reader.first_line);
                record_number(t, "last", reader.last_line);
            }
        } else {
            line = b->readline(s->file, &counter, &length);
        }
        record(t, line ? "\nline " : "\nnull", line ? 6 : 5);
        if (line) {
            record(t, line, length + 1);
            record_number(t, "length", (long)length);
        }
        record_number(t, "counter", counter);
        record_number(t, "eof", feof(s->file) != 0);
        record_number(t, "error", ferror(s->file) != 0);
        if (r->shape != through_a_pipe && r->shape < first_failing)
            record_number(t, "at", ftell(s->file));
        if (!with_reader)
            free(line);
        if (!line)
            break;
    }
    b->release(&reader);
    record_number(t, "then", fgetc(s->file));
    if (made_anew(r->shape))
        close_shape(s);
}

static void show_bytes(const char *bytes, size_t size)
{
    for (size_t i = 0; i < size; i++) {
        unsigned char c = (unsigned char)bytes[i];
        if (c >= 0x20 && c < 0x7f && c != '\\')
            putc(c, stderr);
        else
            fprintf(stderr, "\\x%02x", c);
    }
}

/* False after telling where the transcripts part. */
static int check(const struct run *r, struct open_stream *s)
{
    struct transcript wants[2] = {{0}, {0}}, got = {0};
    int ok = 1;
    transcribe(r, s, fgetc_way, 0, &wants[0]);
    transcribe(r, s, fgetc_way, 1, &wants[1]);
    for (size_t b = 0; ok && b < 2 * routine_way_count; b++) {
        const struct routine_way *build = &routine_ways[b / 2];
        int with_reader = b % 2;
        if (build == fgetc_way)
            continue;
        const struct transcript want = wants[with_reader];
        got.size = 0;
        transcribe(r, s, build, with_reader, &got);
        if (got.size == want.size && memcmp(got.text, want.text, got.size) == 0)
            continue;
        ok = 0;
        fprintf(stderr, "stream_shapes: %s's %s differs from fgetc, shape %d, action %d (byte %d), input \"",
                build->name, with_reader ? "reader" : "vintrel_readline", r->shape, r->action,
                r->pushed);
        show_bytes(r->input.bytes, r->input.size);
        fprintf(stderr, "\"\n--- fgetc:\n");
        show_bytes(want.text, want.size);
        fprintf(stderr, "\n--- %s:\n", build->name);
        show_bytes(got.text, got.size);
        fprintf(stderr, "\n");
    }
    free(wants[0].text);
    free(wants[1].text);
    free(got.text);
    return ok;
}

/* A small fixed generator, so that every platform checks the same inputs. */
static uint32_t next_random(uint64_t *state)
{
    *state = *state * 6364136223846793005u + 1442695040888963407u;
    return (uint32_t)(*state >> 33);
}

/* Lines long and short, dense in the bytes with rules or mostly words. */
static size_t random_input(uint64_t *state, char *into, size_t room)
{
    static const char dense[] = "ab\\#\n \t\r\v\\\n  \x00\xa0\x7f";
    static const char plain[] = "abcdefghij klmnopqrstuvwxyz0123456789=./ \\\n";
    size_t size = next_random(state) % room;
    int is_dense = next_random(state) % 2;
    for (size_t i = 0; i < size; i++) {
        uint32_t pick = next_random(state);
        into[i] = is_dense || pick % 32 == 0 ? dense[pick / 32 % (sizeof dense - 1)]
                                             : plain[pick / 32 % (sizeof plain - 1)];
    }
    return size;
}

/* Checks `input` in every shape, with every action; returns how many
   runs differed, and counts the runs in `runs`. */
static int check_every_shape(struct input input, int all_shapes, size_t *runs)
{
    static const int pushed[] = {'\n', '#', '\\', ' ', '\t', 'a', 0xa0};
    int failures = 0;
    for (int shape = 0; shape < shapes; shape++) {
        /* Pipes and failures after each early byte cost more. */
        if (made_anew(shape) && !all_shapes)
            continue;
        struct open_stream s;
        if (!open_shape(&s, input, shape))
            continue;
        if (made_anew(shape))
            close_shape(&s);
        for (int action = none; action <= push_back; action++) {
#ifdef _WIN32
            /* A failing stream there is a named pipe and a thread, which
               cost Wine a millisecond each: a caller's reads once. */
            if (shape >= first_failing && action != none)
                break;
#endif
            size_t ways = action == push_back ? sizeof pushed / sizeof pushed[0] : 1;
            for (size_t w = 0; w < ways; w++) {
                struct run r = {input, shape, (enum action)action, pushed[w]};
                failures += !check(&r, &s);
                (*runs)++;
            }
        }
        if (!made_anew(shape))
            close_shape(&s);
    }
    return failures;
}

/* Every byte value at every offset of a block, after bytes of a word and
   before a space: for each offset, one stream of 256 lines, the line of
   each byte value.  Returns how many offsets differed, and counts the
   lines each build read in `lines`. */
static int check_every_byte_at_every_offset(size_t *lines)
{
    enum { offsets = 36, tail = 20 };
    static char bytes[256 * (offsets + 3 + tail)];
    int failures = 0;
    for (size_t offset = 0; offset < offsets; offset++) {
        size_t size = 0;
        for (int value = 0; value < 256; value++) {
            memset(bytes + size, 'x', offset);
            size += offset;
            bytes[size++] = (char)value;
            bytes[size++] = ' ';
            memset(bytes + size, 'y', tail);
            size += tail;
            bytes[size++] = '\n';
        }
        struct input input = {bytes, size};
        struct open_stream s;
        for (int shape = first_buffer_size; shape <= default_buffer; shape++) {
            if (shape != default_buffer && buffer_sizes[shape - first_buffer_size] < 4096)
                continue;
            open_shape(&s, input, shape);
            struct run r = {input, shape, none, 0};
            failures += !check(&r, &s);
            close_shape(&s);
            *lines += 256 * 2 * (routine_way_count - 1);
        }
    }
    return failures;
}

/* A read function over an input, `chunk` bytes at a time. */
struct chunks {
    struct input input;
    size_t served, chunk;
};

static ptrdiff_t read_chunks(void *context, char *buffer, size_t size)
{
    struct chunks *c = context;
    size_t n = c->input.size - c->served;
    if (n > c->chunk)
        n = c->chunk;
    if (n > size)
        n = size;
    memcpy(buffer, c->input.bytes + c->served, n);
    c->served += n;
    return (ptrdiff_t)n;
}

/* What a reader gives, call by call, to the end. */
static void transcribe_reader(struct vintrel_reader *reader, const struct routine_way *b,
                              struct transcript *t)
{
    for (int status = VINTREL_LINE; status > VINTREL_END;) {
        status = b->next(reader);
        record_number(t, "status", status);
        if (status == VINTREL_LINE)
            record(t, reader->line, reader->length + 1);
        record_number(t, "first", reader->first_line);
        record_number(t, "last", reader->last_line);
        record_number(t, "counter", reader->line_counter);
    }
    b->release(reader);
}

/* The reader of every build over the input's bytes in memory, and over
   a read function that gives them a few at a time, against the fgetc
   build's reader of a file holding them.  False after telling where. */
static int check_sources(struct input input)
{
    static const size_t chunk_sizes[] = {1, 3, 17, 4096};
    struct transcript want = {0}, got = {0};
    FILE *file = file_holding(input.bytes, input.size, NULL, 4096);
    if (!file)
        abort();
    struct vintrel_reader reader;
    vintrel_init(&reader, file);
    transcribe_reader(&reader, fgetc_way, &want);
    fclose(file);
    int ok = 1;
    for (size_t b = 0; ok && b < routine_way_count; b++) {
        for (size_t k = 0; ok && k <= sizeof chunk_sizes / sizeof chunk_sizes[0]; k++) {
            struct chunks function = {input, 0, 0};
            got.size = 0;
            if (k == 0) {
                vintrel_init_memory(&reader, input.bytes, input.size);
            } else {
                function.chunk = chunk_sizes[k - 1];
                vintrel_init_function(&reader, read_chunks, &function);
            }
            transcribe_reader(&reader, &routine_ways[b], &got);
            if (got.size == want.size && memcmp(got.text, want.text, got.size) == 0)
                continue;
            ok = 0;
            fprintf(stderr, "stream_shapes: %s's reader of %s differs from a stream's, input \"",
                    routine_ways[b].name, k == 0 ? "memory" : "a read function");
            show_bytes(input.bytes, input.size);
            fprintf(stderr, "\"\n");
        }
    }
    free(want.text);
    free(got.text);
    return ok;
}

/* stream_shapes [INPUTS]: the fixed inputs, then pseudo-random ones up
   to INPUTS in all (200 by default), then every byte at every offset. */
int main(int argc, char **argv)
{
    static const char *const fixed[] = {
        "", "\n", "abc", "abc\n", "  key =\tvalue # note\n\nnext\\\n line\n",
        "a\\\n", "a\\", "# only a comment", "\t\n \n", "abc\r\n", "x\\#\n",
        "0123456789abcdef0123456789abcdef 0123456789abcdef\\\n\n",
        "word word  word\tword \\\n  word#c\nword\n",
    };
    const size_t fixed_count = sizeof fixed / sizeof fixed[0];
    static char every_value[256];
    static char bytes[200];
    uint64_t state = 20261224;
    int failures = 0;
    size_t runs = 0, lines = 0;

    fgetc_way = way_named("fgetc");
    for (int value = 0; value < 256; value++)
        every_value[value] = (char)value;
    int inputs = argc > 1 ? atoi(argv[1]) : 200;
    for (int i = 0; i < inputs && failures < 5; i++) {
        struct input input;
        if ((size_t)i < fixed_count) {
            input.bytes = fixed[i];
            input.size = strlen(fixed[i]);
        } else if ((size_t)i == fixed_count) {
            input.bytes = every_value;
            input.size = sizeof every_value;
        } else {
            input.bytes = bytes;
            input.size = random_input(&state, bytes, sizeof bytes);
        }
        /* The costlier shapes for fewer inputs, fixed ones first. */
        failures += check_every_shape(input, (size_t)i <= fixed_count || i % 4 == 0, &runs);
        failures += !check_sources(input);
    }
    failures += check_every_byte_at_every_offset(&lines);
    printf("stream_shapes: %zu runs and %zu lines of every byte at every offset, %d differing\n",
           runs, lines, failures);
    return failures != 0;
}
