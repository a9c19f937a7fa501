// The check's hooks and the structure checks that hold for every form:
// sizes against the lists that hold them and the file's end, pad bytes,
// ids, and what lies after the first form.
#include "check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "check_state.h"
#include "out.h"

namespace {

const FourCC kList = make_fourcc('L', 'I', 'S', 'T');
const FourCC kMovi = make_fourcc('m', 'o', 'v', 'i');
const FourCC kAviForm = make_fourcc('A', 'V', 'I', ' ');

const char* const kCodeNames[CODE_COUNT] = {
    "overrun",     "truncated", "trailing",      "pad",  "bad-id", "not-riff", "placeholder", "fmt",  "data",
    "block-align", "byte-rate", "partial-frame", "ds64", "frames", "streams",  "idx1",        "vp8x", "order",
};


bool printable(FourCC v) { return check_printable(v); }

// The code's bytes in file order: as they are when printable, else in hex.
std::size_t code_text(char* dst, FourCC v)
{
    if (printable(v)) {
        for (int n = 1; n <= 4; n++) dst[n - 1] = static_cast<char>(fourcc_char(v, n));
        return 4;
    }
    std::size_t k = 0;
    dst[k++] = '[';
    for (int n = 1; n <= 4; n++) {
        if (n > 1) dst[k++] = ' ';
        k += format_hex(dst + k, fourcc_char(v, n), 2);
    }
    dst[k++] = ']';
    return k;
}

// The pending summaries of unshown chunks, on the movi list.
void flush_hidden(DumpRun* run, CheckState* cs)
{
    if (!cs->summary_open) return;
    cs->summary_open = false;
    for (int c = 0; c < CODE_COUNT; c++) {
        HiddenProblems& p = cs->hidden[c];
        if (!p.count) continue;
        char text[300];
        if (p.count == 1)
            std::snprintf(text, sizeof text, "%s", p.text);
        else
            std::snprintf(text, sizeof text, "%s (and in %ld more %s inside, not shown)", p.text, p.count - 1,
                          p.count == 2 ? "chunk" : "chunks");
        emit_problem(run, cs->summary_at, cs->summary_depth, p.severity, kCodeNames[c], text);
        p.count = 0;
    }
}

// The problems that a walk out of step makes of the bytes it misreads.
bool structure_code(CheckCode c)
{
    return c == CODE_OVERRUN || c == CODE_TRUNCATED || c == CODE_PAD || c == CODE_BAD_ID;
}

// The one line for the further problems of the list that lost step, on
// that list (its line at depth).
void flush_lost(DumpRun* run, CheckState* cs, int depth, bool shown)
{
    LostStep& l = cs->lost;
    if (!l.active) return;
    l.active = false;
    if (!l.count) return;
    char name[24];
    std::size_t k = code_text(name, l.id);
    name[k++] = ' ';
    name[k++] = '\'';
    k += code_text(name + k, l.type);
    name[k++] = '\'';
    name[k] = '\0';
    check_report(run, shown, l.at, depth, l.worst, CODE_BAD_ID, "and %ld more %s in %s after it", l.count,
                 l.count == 1 ? "problem" : "problems", name);
}

// A missing pad byte is told once, on the innermost chunk that lacks it: a
// list whose odd size comes from a chunk inside it told so already is not.
void report_eof_pad(DumpRun* run, bool shown, const ChunkHeader& h, int depth)
{
    CheckState* cs = run->check_state;
    char name[64];
    if (h.list && cs->pad_missing_at >= h.offset) return;
    cs->pad_missing_at = h.offset;
    check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_PAD,
                 "the pad byte of %s is missing at the end of the file", check_name(name, h.id, h.list, h.type, h.offset));
}

// Whether h lacks the pad byte that would come at the end of the file.
bool pad_at_eof(const CheckState* cs, const ChunkHeader& h)
{
    return (h.step & 1) && h.end == static_cast<ChunkPos>(h.offset) + 8 + h.step &&
           h.end == static_cast<ChunkPos>(cs->length);
}

const char* bytes_word(std::uint64_t n) { return n == 1 ? "byte" : "bytes"; }

// A count of bytes between two ends; past 2^64 (only ds64 sizes reach that
// far) it stands at the largest.
std::uint64_t byte_count(ChunkPos n) { return n > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(n); }

bool byte_at(Stream* s, std::int64_t pos, unsigned char* c) { return check_read(s, pos, c, 1); }

void check_structure(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    char name[64], outer[64];
    if (!printable(h.id) || (h.list && !printable(h.type))) {
        char id[24];
        id[code_text(id, h.list && printable(h.id) ? h.type : h.id)] = '\0';
        check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_BAD_ID,
                     "%s %s of the chunk at %08lX has bytes outside 0x20..0x7E",
                     h.list && printable(h.id) ? "list type" : "id", id, static_cast<unsigned long>(h.offset));
    }
    const bool placeholder = h.size == kPlaceholderSize && h.step == kPlaceholderSize;
    if (placeholder || (depth == 0 && h.size == 0 && h.list)) {
        check_report(run, shown, h.offset, depth, SEVERITY_NOTE, CODE_PLACEHOLDER,
                     "size %08lX of %s was never filled in: written to a pipe", static_cast<unsigned long>(h.size),
                     check_name(name, h.id, h.list, h.type, h.offset));
        return;
    }
    const ChunkEntry& in = st->entries[st->top - 1];
    const ChunkPos declared = static_cast<ChunkPos>(h.offset) + 8 + h.step;
    const auto length = static_cast<ChunkPos>(cs->length);
    if (depth > 0 && declared > in.end) {
        const std::uint64_t over = byte_count(declared - in.end);
        check_report(run, shown, h.offset, depth, SEVERITY_ERROR, CODE_OVERRUN, "runs %llu %s past the end of %s",
                     static_cast<unsigned long long>(over), bytes_word(over),
                     check_name(outer, in.id, is_list_id(in.id), in.type, in.offset));
    }
    if (h.end > length) {
        const std::uint64_t short_by = byte_count(h.end - length);
        check_report(run, shown, h.offset, depth, SEVERITY_ERROR, CODE_TRUNCATED,
                     "the file ends at %08lX, %llu %s before the end of %s", static_cast<unsigned long>(cs->length),
                     static_cast<unsigned long long>(short_by), bytes_word(short_by),
                     check_name(name, h.id, h.list, h.type, h.offset));
        return;
    }
    // The pad byte, when it belongs to the list that holds the chunk.
    // Here the chunk ends inside the file.
    const std::int64_t end = chunk_pos64(h.end);
    if ((h.step & 1) && h.end == declared && (depth == 0 || h.end < in.end || end == cs->length)) {
        unsigned char pad = 0;
        if (end == cs->length) {
            // A list that holds chunks is told at its end, when its chunks
            // have had their say.
            if (!h.list || chunk_span(h) <= 4) report_eof_pad(run, shown, h, depth);
        } else if (byte_at(s, end, &pad) && pad != 0) {
            if (chunk_pad_missing(s, st, &h)) {
                cs->pad_missing_at = h.offset;
                check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_PAD,
                             "pad byte missing: the next chunk starts at %08lX", static_cast<unsigned long>(end));
            } else {
                check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_PAD,
                             "the pad byte at %08lX is %02X, not 0", static_cast<unsigned long>(end), pad);
            }
        }
    }
}

// The first top-level chunk, or one after it: a further RIFF form is
// sound (the AVIX parts of a large AVI), anything else is left over.
// Returns false when the chunk is not to be checked further.
bool check_top(DumpRun* run, const ChunkHeader& h)
{
    CheckState* cs = run->check_state;
    char name[64];
    if (cs->not_riff) return false;
    if (!cs->first_done) {
        cs->first_done = true;
        if (!is_list_id(h.id) || h.id == kList) {
            emit_problem(run, 0, 0, SEVERITY_ERROR, "not-riff", check_sniff(cs->head, cs->head_n));
            cs->quiet = cs->not_riff = true;
            return false;
        }
    } else if (!is_list_id(h.id) || h.id == kList) {
        if (!cs->quiet)
            check_report(run, true, h.offset, 0, SEVERITY_WARNING, CODE_TRAILING,
                         "%lld bytes after the end of %s are not a RIFF form",
                         static_cast<long long>(cs->length - h.offset),
                         check_name(name, cs->form_id, true, cs->form_type, cs->form_offset));
        cs->quiet = true;
        return false;
    }
    // A form: the AVIX parts carry on the AVI before them.
    const bool avix = h.type == make_fourcc('A', 'V', 'I', 'X') && cs->form_type == make_fourcc('A', 'V', 'I', ' ');
    if (!avix) {
        idx1_ahead_free(&cs->idx1);
        CheckState fresh{};
        fresh.length = cs->length;
        fresh.first_done = true;
        std::memcpy(fresh.head, cs->head, sizeof fresh.head);
        fresh.head_n = cs->head_n;
        *cs = fresh;
        cs->form_type = h.type;
        cs->video_stream = -1;
        cs->pad_missing_at = -1;
        cs->streamed = (h.size == kPlaceholderSize && h.step == kPlaceholderSize) || h.size == 0;
    }
    cs->quiet = false;
    cs->form_offset = h.offset;
    cs->form_id = h.id;
    cs->form_children = 0;
    cs->frames_form = 0;
    cs->movi_seen = false;
    return true;
}

}  // namespace

std::uint16_t check_le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t check_le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t check_le64(const unsigned char* p)
{
    return check_le32(p) | static_cast<std::uint64_t>(check_le32(p + 4)) << 32;
}

bool check_read_slow(Stream* s, std::int64_t pos, void* dst, std::size_t n)
{
    std::int64_t was = stream_tell(s);
    bool ok = stream_seek(s, pos, SEEK_SET) == 0 && stream_read(s, dst, n) == n;
    stream_seek(s, was, SEEK_SET);
    return ok;
}

const char* check_name(char* dst, FourCC id, bool list, FourCC type, std::int64_t at)
{
    std::size_t k = code_text(dst, id);
    if (list) {
        dst[k++] = ' ';
        dst[k++] = '\'';
        k += code_text(dst + k, type);
        dst[k++] = '\'';
    }
    std::memcpy(dst + k, " at ", 4);
    k += 4;
    k += format_hex(dst + k, static_cast<std::uint64_t>(at), 8);
    dst[k] = '\0';
    return dst;
}

void check_report(DumpRun* run, bool shown, std::int64_t at, int depth, Severity severity, CheckCode code,
                  const char* format, ...)
{
    CheckState* cs = run->check_state;
    char text[200];
    if (cs->lost.active && depth >= cs->lost.depth && structure_code(code)) {
        cs->lost.count++;
        if (severity < cs->lost.worst) cs->lost.worst = severity;
        return;
    }
    HiddenProblems* p = shown ? nullptr : &cs->hidden[code];
    if (p && p->count++) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(p ? p->text : text, sizeof text, format, args);
    va_end(args);
    if (p)
        p->severity = severity;
    else
        emit_problem(run, at, depth, severity, kCodeNames[code], text);
}

void check_begin(DumpRun* run, Stream* s, const ChunkStack* st)
{
    if (run->check_state) idx1_ahead_free(&run->check_state->idx1);
    delete run->check_state;
    CheckState* cs = run->check_state = new (std::nothrow) CheckState{};
    if (!cs) return;
    cs->length = st->length;
    cs->video_stream = -1;
    cs->pad_missing_at = -1;
    cs->head_n = st->length < 16 ? static_cast<std::size_t>(st->length) : 16;
    if (!check_read(s, 0, cs->head, cs->head_n)) cs->head_n = 0;
}

void check_end(DumpRun* run, Stream*, const ChunkStack*, bool ok)
{
    CheckState* cs = run->check_state;
    if (!cs) return;
    flush_hidden(run, cs);
    flush_lost(run, cs, cs->lost.depth - 1, true);
    if (ok && !cs->not_riff) check_form_file_end(run);
    idx1_ahead_free(&cs->idx1);
    delete cs;
    run->check_state = nullptr;
}

void check_chunk(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    if (!cs) return;
    if (depth == 0 && !check_top(run, h)) return;
    if (cs->quiet) return;
    check_structure(run, s, st, h, depth, shown);
    // A bad id is where the walk most likely lost step: what the list's
    // further chunks make of the bytes is one line, when the list ends.
    if (depth > 0 && !cs->lost.active && (!printable(h.id) || (h.list && !printable(h.type)))) {
        const ChunkEntry& in = st->entries[st->top - 1];
        cs->lost = LostStep{true, depth, in.offset, in.id, in.type, 0, SEVERITY_NOTE};
    }
    // A form whose size was left at 0 ends at once: what follows is its own data.
    if (depth == 0 && h.size == 0) {
        cs->quiet = true;
        return;
    }
    if (shown && h.list && h.type == kMovi && !run->standard) {
        flush_hidden(run, cs);
        cs->summary_open = true;
        cs->summary_at = h.offset;
        cs->summary_depth = depth;
    }
    if (depth > 0) {
        idx1_ahead_feed(cs, s, h.offset, h.id);
        check_form_chunk(run, s, st, h, depth, shown);
    }
    if (h.list && h.type == kMovi && cs->form_type == kAviForm && !cs->frames_depth) cs->frames_depth = depth + 1;
    // A form too short to hold a chunk is never entered, yet it has ended.
    if (depth == 0 && h.list && chunk_span(h) <= 4) check_form_list_end(run, h, depth);
}

void check_cut(DumpRun* run, const ChunkStack*, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    if (!cs || cs->quiet) return;
    char name[64];
    if (depth == 0 && cs->first_done) {
        check_report(run, true, h.offset, 0, SEVERITY_WARNING, CODE_TRAILING,
                     "%lld %s after the end of %s %s too few for a chunk header",
                     static_cast<long long>(cs->length - h.offset), bytes_word(cs->length - h.offset),
                     check_name(name, cs->form_id, true, cs->form_type, cs->form_offset),
                     cs->length - h.offset == 1 ? "is" : "are");
        return;
    }
    if (depth == 0 && (h.got < 4 || !is_list_id(h.id) || h.id == kList)) {
        emit_problem(run, 0, 0, SEVERITY_ERROR, "not-riff", check_sniff(cs->head, cs->head_n));
        cs->quiet = cs->not_riff = true;
        return;
    }
    // A header that would begin at the end of the file: the lists that
    // hold it are cut short, and say so.
    if (h.offset >= cs->length) return;
    if (h.got >= 8)
        check_report(run, shown, h.offset, depth, SEVERITY_ERROR, CODE_TRUNCATED,
                     "the file ends at %08lX, before the list type of %s", static_cast<unsigned long>(cs->length),
                     check_name(name, h.id, false, 0, h.offset));
    else
        check_report(run, shown, h.offset, depth, SEVERITY_ERROR, CODE_TRUNCATED,
                     "the file ends at %08lX, %lld %s into the chunk header at %08lX",
                     static_cast<unsigned long>(cs->length), static_cast<long long>(cs->length - h.offset),
                     bytes_word(cs->length - h.offset), static_cast<unsigned long>(h.offset));
}

void check_decode_cut(DumpRun* run, const ChunkHeader& h, int depth)
{
    CheckState* cs = run->check_state;
    if (!cs) return;
    char name[64];
    check_report(run, true, h.offset, depth, SEVERITY_ERROR, CODE_TRUNCATED,
                 "the file ends at %08lX, inside the stream type of %s", static_cast<unsigned long>(cs->length),
                 check_name(name, h.id, false, 0, h.offset));
}

void check_list_end(DumpRun* run, Stream*, const ChunkStack*, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    if (!cs || cs->quiet) return;
    if (h.list && h.type == kMovi && depth + 1 == cs->frames_depth) cs->frames_depth = 0;
    // The headers of the first movi list have all been met.
    if (h.list && h.type == kMovi && h.offset == cs->movi_at) cs->idx1.active = false;
    if (shown && cs->summary_open && h.offset == cs->summary_at) flush_hidden(run, cs);
    if (cs->lost.active && h.offset == cs->lost.at && depth + 1 == cs->lost.depth) flush_lost(run, cs, depth, shown);
    if (pad_at_eof(cs, h) && chunk_span(h) > 4) report_eof_pad(run, shown, h, depth);
    if (shown) check_form_list_end(run, h, depth);
}
