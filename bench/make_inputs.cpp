// Writes the benchmark inputs named on the command line (all of them when
// none is named) into FOLDER, leaving alone those already there:
//   chunks     chunks.avi      an AVI whose movi list holds 1,000,000 small chunks, some of odd size
//   sparse     sparse.avi      a sparse file of about 6 GiB: RIFF 'AVI ' and three RIFF 'AVIX'
//                              of 1 MiB chunks, the last ones beyond 4 GiB
//   nested     nested.riff     20,000 levels of LIST
//   wav        wav/            10,000 small WAVE files
//   avi500k    avi500k.avi     an AVI of two streams whose movi list holds 500,000 chunks of
//                              0 to 60 bytes, and their idx1
//   chunks10m  chunks10m.riff  a RIFF holding 10,000,000 chunks of 0 to 12 bytes
//   zeros64m   zeros64m.bin    64 MiB of zero bytes: 8,388,608 chunks of id "\0\0\0\0" and size 0
//   overlap2k  overlap2k.riff  about 2 KB of lists whose child lists run to the end of the file
//   overlap1m  overlap1m.riff  the same, about 1 MiB
//   rf64_5g    rf64_5g.wav     a sparse RF64 WAVE of about 5 GiB: ds64, fmt, 5 GiB of data and
//                              an INFO list after it
//   odml1500m  odml1500m.avi   a sparse OpenDML AVI of about 1.5 GiB: super index, dmlh, frames
//                              of about 64 KiB, an ix00 in each movi list, two RIFF 'AVIX'
//   riff2m     riff2m.wav      RIFF 'WAVE': fmt, then 2,000,000 chunks of 0 to 12 bytes
//   rifx2m     rifx2m.wav      the same chunks in a big-endian RIFX 'WAVE'
//   aiff2m     aiff2m.aiff     the same chunks in an IFF FORM 'AIFF' after its COMM
//   w64_2m     w64_2m.w64      2,000,000 chunks of 0 to 12 bytes in a Sony Wave64 riff 'wave':
//                              GUID ids, 64-bit sizes, 8-byte alignment
// Each input is written under its name plus ".part" and renamed when
// complete, so an interrupted run leaves nothing that looks finished.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/builder.h"

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::perror(what.c_str());
    std::exit(1);
}

Bytes le64(std::uint64_t v)
{
    return le32(static_cast<std::uint32_t>(v & 0xFFFFFFFF)) + le32(static_cast<std::uint32_t>(v >> 32));
}

void write_file(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    out.close();
    if (!out) fail(path);
}

int create(const std::string& path)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) fail(path);
    return fd;
}

// Writes bytes at offset: the bytes in between stay holes.
void put_at(int fd, const Bytes& bytes, std::int64_t offset)
{
    if (pwrite(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size())) fail("pwrite");
}

void finish(int fd, const std::string& path)
{
    if (close(fd) != 0) fail(path);
}

Bytes avi_headers()
{
    return lst("hdrl", {chunk("avih", avih_data(40000, 1000000, 1, 320, 240)),
                        lst("strl", {chunk("strh", strh_data("vids", "MJPG", 1, 25, 1000000)),
                                     chunk("strf", bitmap_info(320, 240, "MJPG"))})});
}

void write_chunks(const std::string& path)
{
    Bytes movi;
    for (int i = 0; i < 1000000; i++) movi += chunk(i % 2 ? "01wb" : "00dc", Bytes(static_cast<std::size_t>(i % 13), 'x'));
    write_file(path, riff("AVI ", {avi_headers(), lst("movi", {movi}), chunk("idx1", Bytes(16, '\0'))}));
}

// One RIFF chunk at offset whose movi list holds frames of about 1 MiB
// (every other one of odd size) up to total bytes; returns its end.
std::int64_t sparse_riff(int fd, std::int64_t offset, const char* type, std::int64_t total)
{
    const std::int64_t frame = 1 << 20;
    Bytes head = std::string(type) == "AVI " ? avi_headers() : Bytes();
    std::int64_t movi_at = offset + 12 + static_cast<std::int64_t>(head.size());
    std::int64_t pos = movi_at + 12, end = movi_at + total;
    for (int i = 0; pos + 8 + frame + 1 < end; i++) {
        std::uint32_t size = static_cast<std::uint32_t>(frame + i % 2);
        put_at(fd, sized(i % 2 ? "01wb" : "00dc", size), pos);
        pos += 8 + ((size + 1) & ~1u);
    }
    put_at(fd,
           sized("RIFF", static_cast<std::uint32_t>(pos - offset - 8), type) + head +
               sized("LIST", static_cast<std::uint32_t>(pos - movi_at - 8), "movi"),
           offset);
    return pos;
}

void write_sparse(const std::string& path)
{
    int fd = create(path);
    const std::int64_t gib = std::int64_t{1} << 30;
    std::int64_t at = sparse_riff(fd, 0, "AVI ", gib);
    at = sparse_riff(fd, at, "AVIX", 2 * gib);
    at = sparse_riff(fd, at, "AVIX", 2 * gib);
    at = sparse_riff(fd, at, "AVIX", gib);
    if (ftruncate(fd, at) != 0) fail(path);
    finish(fd, path);
}

void write_nested(const std::string& path) { write_file(path, nested(20000)); }

void write_waves(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) fail(path);
    for (int i = 0; i < 10000; i++) write_file(path + "/" + std::to_string(i) + ".wav", small_wave());
}

// A video and an audio stream; every third chunk is audio. The chunk
// sizes run through 0 to 60, so half are odd and padded, and idx1 has an
// entry for each: id, flags (key frame), offset from the movi list type and
// size.
void write_avi500k(const std::string& path)
{
    const int count = 500000;
    const int frames = count - count / 3;  // every third chunk is audio
    Bytes head = lst("hdrl", {chunk("avih", avih_data(40000, frames, 2, 320, 240)),
                              lst("strl", {chunk("strh", strh_data("vids", "MJPG", 1, 25, frames)),
                                           chunk("strf", bitmap_info(320, 240, "MJPG"))}),
                              lst("strl", {chunk("strh", strh_data("auds", Bytes(4, '\0'), 1, 48000, count)),
                                           chunk("strf", fmt_pcm(2, 48000, 16))})});
    Bytes movi = "movi", index;
    movi.reserve(40 * count);
    index.reserve(16 * count);
    for (int i = 0; i < count; i++) {
        const char* id = i % 3 == 2 ? "01wb" : "00dc";
        std::uint32_t size = static_cast<std::uint32_t>(i * 37 % 61);
        std::uint32_t flags = i % 3 == 2 || i % 75 == 0 ? 0x10 : 0;
        index += cat({Bytes(id), le32(flags), le32(static_cast<std::uint32_t>(movi.size())), le32(size)});
        movi += chunk(id, Bytes(size, 'v'));
    }
    write_file(path, riff("AVI ", {head, chunk("LIST", movi), chunk("idx1", index)}));
}

void write_chunks10m(const std::string& path)
{
    Bytes file = sized("RIFF", 0, "BNCH");
    file.reserve(150000000);
    char id[5];
    for (int i = 0; i < 10000000; i++) {
        std::snprintf(id, sizeof id, "c%03d", i % 1000);
        file += chunk(id, Bytes(static_cast<std::size_t>(i % 13), 'x'));
    }
    patch_u32(file, 4, static_cast<std::uint32_t>(file.size() - 8));
    write_file(path, file);
}

// The chunks of the forms' inputs: the same count and sizes in each, so
// that their walks compare with the RIFF one.
constexpr int kFormChunks = 2000000;

enum class Form { riff, rifx, iff };

void write_form(const std::string& path, Form f)
{
    const bool big = f != Form::riff;
    Bytes file = f == Form::iff ? sized_be("FORM", 0, "AIFF") + chunk_be("COMM", comm_data(1, 0, 16, 8000))
                                : (big ? sized_be("RIFX", 0, "WAVE") + chunk_be("fmt ", fmt_pcm_be(1, 8000, 16))
                                       : sized("RIFF", 0, "WAVE") + chunk("fmt ", fmt_pcm(1, 8000, 16)));
    file.reserve(30000000);
    char id[5];
    for (int i = 0; i < kFormChunks; i++) {
        std::snprintf(id, sizeof id, "c%03d", i % 1000);
        const Bytes data(static_cast<std::size_t>(i % 13), 'x');
        file += big ? chunk_be(id, data) : chunk(id, data);
    }
    const auto size = static_cast<std::uint32_t>(file.size() - 8);
    file.replace(4, 4, big ? be32(size) : le32(size));
    write_file(path, file);
}

void write_riff2m(const std::string& path) { write_form(path, Form::riff); }
void write_rifx2m(const std::string& path) { write_form(path, Form::rifx); }
void write_aiff2m(const std::string& path) { write_form(path, Form::iff); }

// Unknown GUIDs (the chunk's number in the first bytes) in the Wave64 form.
void write_w64_2m(const std::string& path)
{
    Bytes body = w64_id("wave") + w64_chunk(w64_id("fmt "), fmt_pcm(1, 8000, 16));
    body.reserve(80000000);
    for (int i = 0; i < kFormChunks; i++) {
        char id[5];
        std::snprintf(id, sizeof id, "c%03d", i % 1000);
        body += w64_chunk(Bytes(id) + Bytes("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12),
                          Bytes(static_cast<std::size_t>(i % 13), 'x'));
    }
    write_file(path, w64_riff_head(body.size()) + body);
}

void write_zeros64m(const std::string& path) { write_file(path, Bytes(std::size_t{64} << 20, '\0')); }

// RIFF 'AVI ' holding 24-byte blocks up to about length bytes. Each block is
// a LIST of size 16 whose data is its type and the 12-byte header of a child
// LIST declaring a size that runs to the end of the file, so a walk that
// trusts the child meets every later block once more for each list it is in.
Bytes overlapping(std::uint32_t length)
{
    std::uint32_t blocks = (length - 12) / 24;
    length = 12 + 24 * blocks;
    Bytes out = sized("RIFF", length - 8, "AVI ");
    for (std::uint32_t at = 12; at < length; at += 24) out += sized("LIST", 16, "blck") + sized("LIST", length - at - 20, "rest");
    return out;
}

void write_overlap2k(const std::string& path) { write_file(path, overlapping(2048)); }

void write_overlap1m(const std::string& path) { write_file(path, overlapping(1 << 20)); }

// RF64 and data declare FFFFFFFF; the true sizes are in ds64. The data,
// 5 GiB of 24-bit stereo frames, stays a hole.
void write_rf64(const std::string& path)
{
    const std::uint64_t data_size = (std::uint64_t{5} << 30) / 6 * 6;
    Bytes info = lst("INFO", {chunk("ISFT", Bytes("rifftree bench") + '\0')});
    Bytes fmt = chunk("fmt ", fmt_pcm(2, 48000, 24));
    const std::uint64_t data_at = 12 + 36 + fmt.size() + 8;
    const std::uint64_t length = data_at + data_size + info.size();
    Bytes head = sized("RF64", 0xFFFFFFFF, "WAVE") +
                 chunk("ds64", cat({le64(length - 8), le64(data_size), le64(data_size / 6), le32(0)})) + fmt +
                 sized("data", 0xFFFFFFFF);
    int fd = create(path);
    put_at(fd, head, 0);
    put_at(fd, info, static_cast<std::int64_t>(data_at + data_size));
    finish(fd, path);
}

// Where one RIFF chunk of an OpenDML file ends, and its ix00 index for the
// super index.
struct Part {
    std::int64_t end, index_at;
    std::uint32_t index_size, frames;
};

// One RIFF chunk at offset: head_size bytes left for the caller (hdrl), then
// a movi list of frames of about 64 KiB (a third of them of odd size) up to
// total bytes, ending with their ix00 standard index.
Part odml_riff(int fd, std::int64_t offset, const char* type, std::int64_t head_size, std::int64_t total)
{
    const std::uint32_t frame = 1 << 16;
    std::int64_t movi_at = offset + 12 + head_size, pos = movi_at + 12;
    Bytes entries;
    std::uint32_t frames = 0;
    for (; pos + 8 + frame + 1 < offset + total; frames++) {
        std::uint32_t size = frame - 1 + frames % 3;
        put_at(fd, sized("00dc", size), pos);
        entries += le32(static_cast<std::uint32_t>(pos + 8 - movi_at)) + le32(size);
        pos += 8 + ((size + 1) & ~1u);
    }
    Bytes index = chunk("ix00", cat({le16(2), Bytes(1, '\0'), Bytes(1, '\1'), le32(frames), Bytes("00dc"),
                                     le64(static_cast<std::uint64_t>(movi_at)), le32(0), entries}));
    put_at(fd, index, pos);
    Part part{pos + static_cast<std::int64_t>(index.size()), pos, static_cast<std::uint32_t>(index.size()), frames};
    put_at(fd, sized("RIFF", static_cast<std::uint32_t>(part.end - offset - 8), type), offset);
    put_at(fd, sized("LIST", static_cast<std::uint32_t>(part.end - movi_at - 8), "movi"), movi_at);
    return part;
}

// hdrl of one video stream whose indx super index has room for slots
// entries, those of parts in use; dmlh holds the frames of all parts.
Bytes odml_headers(const std::vector<Part>& parts, std::size_t slots)
{
    std::uint32_t frames = 0;
    Bytes entries;
    for (const Part& p : parts) {
        frames += p.frames;
        entries += cat({le64(static_cast<std::uint64_t>(p.index_at)), le32(p.index_size), le32(p.frames)});
    }
    entries.resize(16 * slots, '\0');
    Bytes indx = cat({le16(4), Bytes(1, '\0'), Bytes(1, '\0'), le32(static_cast<std::uint32_t>(parts.size())),
                      Bytes("00dc"), Bytes(12, '\0'), entries});
    std::uint32_t first = parts.empty() ? 0 : parts[0].frames;
    return lst("hdrl", {chunk("avih", avih_data(40000, first, 1, 320, 240)),
                        lst("strl", {chunk("strh", strh_data("vids", "MJPG", 1, 25, frames)),
                                     chunk("strf", bitmap_info(320, 240, "MJPG")), chunk("indx", indx)}),
                        lst("odml", {chunk("dmlh", le32(frames) + Bytes(244, '\0'))})});
}

void write_odml(const std::string& path)
{
    const std::int64_t mib = std::int64_t{1} << 20;
    const std::size_t slots = 3;
    int fd = create(path);
    std::int64_t head_size = static_cast<std::int64_t>(odml_headers({}, slots).size());
    std::vector<Part> parts{odml_riff(fd, 0, "AVI ", head_size, 1024 * mib)};
    parts.push_back(odml_riff(fd, parts.back().end, "AVIX", 0, 256 * mib));
    parts.push_back(odml_riff(fd, parts.back().end, "AVIX", 0, 256 * mib));
    put_at(fd, odml_headers(parts, slots), 12);
    finish(fd, path);
}

struct Input {
    const char* name;
    const char* file;
    void (*write)(const std::string& path);
};

const Input inputs[] = {
    {"chunks", "chunks.avi", write_chunks},          {"sparse", "sparse.avi", write_sparse},
    {"nested", "nested.riff", write_nested},         {"wav", "wav", write_waves},
    {"avi500k", "avi500k.avi", write_avi500k},       {"chunks10m", "chunks10m.riff", write_chunks10m},
    {"zeros64m", "zeros64m.bin", write_zeros64m},    {"overlap2k", "overlap2k.riff", write_overlap2k},
    {"overlap1m", "overlap1m.riff", write_overlap1m}, {"rf64_5g", "rf64_5g.wav", write_rf64},
    {"odml1500m", "odml1500m.avi", write_odml},      {"riff2m", "riff2m.wav", write_riff2m},
    {"rifx2m", "rifx2m.wav", write_rifx2m},          {"aiff2m", "aiff2m.aiff", write_aiff2m},
    {"w64_2m", "w64_2m.w64", write_w64_2m},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [NAME...]\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    std::vector<const Input*> chosen;
    for (int i = 2; i < argc; i++) {
        const Input* found = nullptr;
        for (const Input& input : inputs)
            if (std::strcmp(input.name, argv[i]) == 0) found = &input;
        if (!found) {
            std::fprintf(stderr, "%s: no input named %s; the inputs are:", argv[0], argv[i]);
            for (const Input& input : inputs) std::fprintf(stderr, " %s", input.name);
            std::fprintf(stderr, "\n");
            return 2;
        }
        chosen.push_back(found);
    }
    if (chosen.empty())
        for (const Input& input : inputs) chosen.push_back(&input);
    for (const Input* input : chosen) {
        std::string path = dir + "/" + input->file;
        struct stat st;
        if (stat(path.c_str(), &st) == 0) continue;
        std::fprintf(stderr, "making %s\n", path.c_str());
        input->write(path + ".part");
        if (std::rename((path + ".part").c_str(), path.c_str()) != 0) fail(path);
    }
    return 0;
}
