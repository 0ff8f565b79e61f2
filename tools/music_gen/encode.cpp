// Ogg Vorbis and MP3 encoding of the generated songs, both fully in memory so a song is
// written in one go.
#include "tools/music_gen/encode.h"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace musicgen {

namespace {

void append_page(std::string& out, const ogg_page& og) {
    out.append(reinterpret_cast<const char*>(og.header), size_t(og.header_len));
    out.append(reinterpret_cast<const char*>(og.body), size_t(og.body_len));
}

}  // namespace

// Runs the samples through the Vorbis encoder and collects the finished Ogg pages in a string.
// Returns an empty string when the encoder refuses the quality or rate.
std::string encode_ogg(const Stereo& s, float quality, const Tags& tags, uint32_t serial) {
    std::string out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, RATE, quality) != 0) {
        vorbis_info_clear(&vi);
        return {};
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    if (!tags.title.empty()) vorbis_comment_add_tag(&vc, "TITLE", tags.title.c_str());
    if (!tags.artist.empty()) vorbis_comment_add_tag(&vc, "ARTIST", tags.artist.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // The mask keeps the serial non-negative as an int.
    ogg_stream_init(&os, int(serial & 0x7fffffff));
    ogg_packet h, hc, hcode;
    vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
    ogg_stream_packetin(&os, &h);
    ogg_stream_packetin(&os, &hc);
    ogg_stream_packetin(&os, &hcode);
    // Flushing forces the three header packets out now, since Vorbis in Ogg needs the audio to
    // begin on a fresh page.
    ogg_page og;
    while (ogg_stream_flush(&os, &og) != 0) append_page(out, og);

    // Must run after each vorbis_analysis_wrote(): it takes every block that is ready, passes it
    // through the bitrate manager and appends the pages that have filled up. A part-filled page
    // waits for later packets.
    auto drain = [&] {
        ogg_packet op;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) append_page(out, og);
            }
        }
    };
    const size_t n = s.size();
    const size_t chunk = 4096;
    for (size_t at = 0; at < n; at += chunk) {
        // The last chunk may be short: 10000 samples go in as 4096, 4096 and 1808.
        size_t k = std::min(chunk, n - at);
        float** buf = vorbis_analysis_buffer(&vd, int(k));
        std::copy(s.l.begin() + long(at), s.l.begin() + long(at + k), buf[0]);
        std::copy(s.r.begin() + long(at), s.r.begin() + long(at + k), buf[1]);
        vorbis_analysis_wrote(&vd, int(k));
        drain();
    }
    // Writing zero samples marks the end of the stream, so the encoder releases its remaining
    // blocks; the flush after it pushes out the last, part-filled page.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &og) != 0) append_page(out, og);

    // Torn down in reverse order of setup; vi comes last because vd refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// Encodes at a given bitrate and returns an empty string if LAME rejects the settings or fails on
// a chunk.
std::string encode_mp3(const Stereo& s, int kbps) {
    lame_t gf = lame_init();
    if (!gf) return {};
    lame_set_num_channels(gf, 2);
    lame_set_in_samplerate(gf, RATE);
    // Set explicitly, since LAME may otherwise pick a lower output rate for a low bitrate.
    lame_set_out_samplerate(gf, RATE);
    lame_set_brate(gf, kbps);
    lame_set_mode(gf, JOINT_STEREO);
    lame_set_quality(gf, 5);
    lame_set_bWriteVbrTag(gf, 1);
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        return {};
    }
    std::string out;
    const int chunk = 8192;
    // LAME's worst case for one call, 1.25 bytes per sample plus 7200: 17440 bytes here.
    std::vector<unsigned char> buf(size_t(1.25 * chunk + 7200));
    const size_t n = s.size();
    for (size_t at = 0; at < n; at += size_t(chunk)) {
        int k = int(std::min(size_t(chunk), n - at));
        int got = lame_encode_buffer_ieee_float(gf, s.l.data() + at, s.r.data() + at, k, buf.data(), int(buf.size()));
        if (got < 0) {
            lame_close(gf);
            return {};
        }
        out.append(reinterpret_cast<const char*>(buf.data()), size_t(got));
    }
    // LAME holds back samples between calls; this brings out the final frames and has to come
    // before the tag is asked for.
    int got = lame_encode_flush(gf, buf.data(), int(buf.size()));
    if (got > 0) out.append(reinterpret_cast<const char*>(buf.data()), size_t(got));
    // The first frame was left blank for the Info tag; fill it in now the totals are known.
    std::vector<unsigned char> tag(4096);
    size_t tn = lame_get_lametag_frame(gf, tag.data(), tag.size());
    // Overwrites the reserved frame in place, so the length stays the same; skipped if there is no
    // tag or the output is shorter than it.
    if (tn > 0 && tn <= out.size()) std::copy(tag.begin(), tag.begin() + long(tn), out.begin());
    lame_close(gf);
    return out;
}

// Writes to a .part file beside the target and then renames it, so an existing file at path stays
// as it was until the new bytes are written.
bool write_file(const std::string& path, const std::string& bytes) {
    std::string tmp = path + ".part";
    {
        // The inner block closes the stream before the rename, which also hands its buffered bytes
        // to the system.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) return false;
        f.write(bytes.data(), std::streamsize(bytes.size()));
        if (!f) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace musicgen
