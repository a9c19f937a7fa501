// The map writer: one self-contained HTML page for the whole run.
//
// The page is written as the walk goes.  Its head carries the style sheet
// and the viewer script; each file is a section whose data is a stream of
// compact records (one JSON array a line) inside a script element of a type
// that browsers do not run, followed by a call that builds the picture and
// the tree from them.  Nothing is kept per chunk, so memory stays flat
// whatever the file holds.
//
// Past kMapChunkLimit chunk records in a file, plain chunks that follow one
// another in a list are folded into one run record (their count by id), so
// that the page of a file of millions of chunks stays a few megabytes.  A
// chunk with fields or problems of its own leaves the run and keeps its
// record.
#include <cstring>
#include <string>

#include "guid.h"
#include "json.h"
#include "map_assets.h"
#include "out.h"
#include "writers.h"

namespace {

constexpr std::int64_t kMapChunkLimit = 100000;
// End of the data of h as a file position (ends past INT64_MAX stand at it).
std::int64_t span_end(const ChunkHeader& h)
{
    const auto data = static_cast<ChunkPos>(h.data);
    return chunk_pos64(h.end > data ? h.end : data);
}

void out_udec(Out& out, std::uint64_t v)
{
    char num[20];
    out.write(num, format_udec(num, v));
}

// The characters that could end the data's script element or be taken for
// markup are written as JSON escapes, so that no '<' ever reaches the page.
void out_text_string(Out& out, const char* p, std::size_t n)
{
    std::string body;
    json_append_text(&body, p, n);
    out.put('"');
    std::size_t from = 0;
    for (std::size_t i = 0; i < body.size(); i++) {
        const char c = body[i];
        if (c != '<' && c != '>' && c != '&') continue;
        out.write(body.data() + from, i - from);
        out.write(c == '<' ? "\\u003c" : c == '>' ? "\\u003e" : "\\u0026", 6);
        from = i + 1;
    }
    out.write(body.data() + from, body.size() - from);
    out.put('"');
}

void out_cstring(Out& out, const char* s) { out_text_string(out, s, std::strlen(s)); }

// A code as a string of four characters, each the code point of its byte.
void out_code(Out& out, FourCC v)
{
    unsigned char b[4];
    for (int n = 1; n <= 4; n++) b[n - 1] = fourcc_char(v, n);
    char text[2 + 4 * 6];
    char* at = text;
    *at++ = '"';
    for (unsigned char c : b) {
        if (c >= 0x20 && c <= 0x7E && c != '<' && c != '>' && c != '&') {
            at += json_escape_bytes(at, &c, 1);
        } else {
            static const char hex[] = "0123456789abcdef";
            std::memcpy(at, "\\u00", 4);
            at[4] = hex[c >> 4];
            at[5] = hex[c & 15];
            at += 6;
        }
    }
    *at++ = '"';
    out.write(text, static_cast<std::size_t>(at - text));
}

// A chunk's id or list type: a Wave64 GUID as the chunk line names it.
void out_id(Out& out, FourCC v, const unsigned char* rest, const ChunkHeader& h)
{
    if (!chunk_guid_ids(h)) {
        out_code(out, v);
        return;
    }
    char name[kGuidText + 2];
    name[0] = '"';
    const std::size_t n = w64_name(v, rest, name + 1);
    name[n + 1] = '"';
    out.write(name, n + 2);
}

void open_page(const DumpRun* run)
{
    Out& out = run->out;
    MapPage& page = run->map_page;
    if (page.open) return;
    page.open = true;
    out.str(kMapHead);
}

void close_section(const DumpRun* run);

// A file's first record: the page's head if it is the first file, and the
// file's section.
void start_section(const DumpRun* run)
{
    Out& out = run->out;
    MapPage& page = run->map_page;
    open_page(run);
    close_section(run);
    page.in_section = true;
    page.file = run->file;
    page.records = 0;
    out.str("<section class=\"rt-file\"><script type=\"application/x-rifftree\">\n[\"file\",");
    out_cstring(out, run->file ? run->file : "");
    out.write("]\n", 2);
}

void open_section(const DumpRun* run)
{
    // Each record but a file's first finds its section open.
    if (!run->map_page.in_section || run->map_page.file != run->file) start_section(run);
}

// [depth,offset,"id",size] for a plain chunk, the list type after it for a
// list (null when the file ends inside the type), then the step and the
// end of the span when they are not what the declared size gives.
void write_chunk(const DumpRun* run, const ChunkHeader& h, int depth)
{
    Out& out = run->out;
    MapPage& page = run->map_page;
    page.records++;
    out.put('[');
    out.dec(depth);
    out.put(',');
    out.dec(h.offset);
    out.put(',');
    out_id(out, h.id, h.id_rest, h);
    out.put(',');
    out_udec(out, h.size);
    const bool whole = chunk_whole(h);
    const std::int64_t end = span_end(h);
    const bool plain_span = whole && h.step == h.size && h.end == chunk_declared_end(h);
    if (h.list || !plain_span) {
        out.put(',');
        if (!h.list)
            out.put('0');
        else if (whole)
            out_id(out, h.type, h.type_rest, h);
        else
            out.write("null", 4);
    }
    if (!plain_span) {
        out.put(',');
        out_udec(out, whole ? h.step : h.size);
        out.put(',');
        out.dec(end);
    }
    out.write("]\n", 2);
}

// ["run",depth,first offset,end,count,"id",count of id,...], null for the
// id of the chunks counted together.
void write_run(const DumpRun* run, const MapRun& r, std::int64_t count, std::int64_t end)
{
    Out& out = run->out;
    MapPage& page = run->map_page;
    page.records++;
    out.write("[\"run\",", 7);
    out.dec(r.depth);
    out.put(',');
    out.dec(r.first.offset);
    out.put(',');
    out.dec(end);
    out.put(',');
    out.dec(count);
    for (int i = 0; i < r.ids; i++) {
        if (!r.of_id[i]) continue;
        out.put(',');
        if (chunk_guid_ids(r.first)) {
            out_cstring(out, kW64Ids[r.known[i]].name);
        } else {
            out_code(out, r.id[i]);
        }
        out.put(',');
        out.dec(r.of_id[i]);
    }
    if (r.others) {
        out.write(",null,", 6);
        out.dec(r.others);
    }
    out.write("]\n", 2);
}

// Where the run counts h: the slot of its id, the next free one, or
// kMapRunIds for the others.  A Wave64 GUID is counted by its id only when it
// is a known one: two unknown GUIDs may begin alike.
int run_slot(const MapRun& r, const ChunkHeader& h)
{
    if (chunk_guid_ids(h) && w64_lookup(h.id, h.id_rest) < 0) return kMapRunIds;
    int i = 0;
    while (i < r.ids && r.id[i] != h.id) i++;
    return i;
}

// Writes the pending run out whole.
void flush_run(const DumpRun* run)
{
    MapPage& page = run->map_page;
    MapRun& r = page.run;
    if (!r.active) return;
    r.active = false;
    if (r.count == 1)
        write_chunk(run, r.first, r.depth);
    else
        write_run(run, r, r.count, span_end(r.last));
}

// The run without its last chunk, then that chunk's own record: fields or
// problems of it follow.
void split_last(const DumpRun* run)
{
    MapPage& page = run->map_page;
    MapRun& r = page.run;
    if (r.count == 1) {
        flush_run(run);
        return;
    }
    r.active = false;
    const int i = run_slot(r, r.last);
    if (i < r.ids)
        r.of_id[i]--;
    else
        r.others--;
    if (r.count == 2)
        write_chunk(run, r.first, r.depth);
    else
        write_run(run, r, r.count - 1, r.end_before_last);
    write_chunk(run, r.last, r.depth);
}

// Before a record that belongs to the chunk at chunk_offset.
void settle_run(const DumpRun* run, std::int64_t chunk_offset)
{
    MapPage& page = run->map_page;
    if (page.run.active && page.run.last.offset == chunk_offset)
        split_last(run);
    else
        flush_run(run);
}

// Whether h joins the pending run: when it follows the run's last chunk in
// the same list.
bool join_run(MapPage& page, const ChunkHeader& h, int depth)
{
    MapRun& r = page.run;
    if (!r.active || r.depth != depth) return false;
    const int i = run_slot(r, h);
    if (i == kMapRunIds) {
        r.others++;
    } else {
        if (i == r.ids) {
            r.id[i] = h.id;
            if (chunk_guid_ids(h)) r.known[i] = w64_lookup(h.id, h.id_rest);
            r.of_id[i] = 0;
            r.ids++;
        }
        r.of_id[i]++;
    }
    r.count++;
    r.end_before_last = span_end(r.last);
    r.last = h;
    return true;
}

void start_run(MapPage& page, const ChunkHeader& h, int depth)
{
    MapRun& r = page.run;
    r.active = true;
    r.depth = depth;
    r.first = r.last = h;
    r.count = 1;
    r.ids = 1;
    r.id[0] = h.id;
    r.of_id[0] = 1;
    r.others = 0;
}

void close_section(const DumpRun* run)
{
    Out& out = run->out;
    MapPage& page = run->map_page;
    if (!page.in_section) return;
    flush_run(run);
    page.in_section = false;
    // The data element ends here; the call builds the section from it.
    out.str("</script><script>rifftreeMap.load(document.currentScript)</script></section>\n");
}

void html_begin(const DumpRun* run) { open_section(run); }

void html_chunk(const DumpRun* run, const ChunkHeader& h, int depth, std::int64_t)
{
    MapPage& page = run->map_page;
    open_section(run);
    const bool may_run = !h.list && chunk_sized_by(h.got) && page.records >= kMapChunkLimit;
    if (may_run && join_run(page, h, depth)) return;
    flush_run(run);
    if (may_run)
        start_run(page, h, depth);
    else
        write_chunk(run, h, depth);
}

void html_field(const DumpRun* run, std::int64_t chunk_offset, int, const FieldEvent& f)
{
    Out& out = run->out;
    open_section(run);
    settle_run(run, chunk_offset);
    out.write("[\"f\",", 5);
    out_cstring(out, f.name);
    out.put(',');
    out_text_string(out, f.text, f.ntext);
    out.write("]\n", 2);
}

void html_problem(const DumpRun* run, std::int64_t chunk_offset, int depth, Severity severity, const char* code,
                  const char* text)
{
    Out& out = run->out;
    open_section(run);
    settle_run(run, chunk_offset);
    out.write("[\"p\",", 5);
    out.dec(chunk_offset);
    out.put(',');
    out.dec(depth);
    out.write(",\"", 2);
    out.str(severity_name(severity));
    out.write("\",", 2);
    out_cstring(out, code);
    out.put(',');
    out_cstring(out, text);
    out.write("]\n", 2);
}

void html_message(const DumpRun* run, const char* text)
{
    Out& out = run->out;
    open_section(run);
    flush_run(run);
    out.write("[\"m\",", 5);
    out_cstring(out, text);
    out.write("]\n", 2);
}

// ["length",bytes] when the length is known, then ["end",ok,chunks], and
// with the check the file's verdict.  The length comes last: a file read
// from a pipe tells it only at its end, and its page is the same as the
// file's.
void html_end(const DumpRun* run, bool ok, Verdict verdict)
{
    Out& out = run->out;
    open_section(run);
    flush_run(run);
    if (run->length >= 0) {
        out.write("[\"length\",", 10);
        out.dec(run->length);
        out.write("]\n", 2);
    }
    out.write("[\"end\",", 7);
    out.write(ok ? "true," : "false,", ok ? 5 : 6);
    out.dec(run->chunks);
    if (run->check) {
        out.write(",\"", 2);
        out.str(verdict_name(verdict));
        out.put('"');
    }
    out.write("]\n", 2);
    close_section(run);
}

void html_finish(const DumpRun* run)
{
    Out& out = run->out;
    MapPage& page = run->map_page;
    if (!page.open) return;
    close_section(run);
    out.str(kMapTail);
    page = MapPage{};
}

}  // namespace

const Writer kHtmlWriter = {html_begin, html_chunk, html_field, html_problem, html_message, html_end, html_finish, false, true};
