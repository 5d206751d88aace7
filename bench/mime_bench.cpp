// Decoded mode's two passes over typical messages, in bytes of message per second, beside the
// exact mode's line rules on the same lines.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/mail_text.h"
#include "convert/message_parser.h"
#include "mime/decoded_message.h"

namespace vellum::bench {
namespace {

// A line without its CR LF, and the offset of its first byte in the message.
struct Line {
    std::string text;
    std::uint64_t offset;
};
// end is the message length, two bytes counted for each line's CR LF, which text does not hold.
struct BenchMessage {
    std::vector<Line> lines;
    std::uint64_t end = 0;
    std::size_t Bytes() const { return static_cast<std::size_t>(end); }
};

// Each line takes its offset from the running end: "ab" at offset 0 puts the next line at 4.
void Add(BenchMessage& m, std::string text) {
    const std::uint64_t offset = m.end;
    m.end += text.size() + 2;
    m.lines.push_back({std::move(text), offset});
}

// The fixed seed gives the same lines for the same charset on each call; the count is checked only
// between paragraphs, so the result can exceed count.
std::vector<std::string> Paragraphs(Charset charset, std::size_t count) {
    static const TextMaker maker;
    Random r(42);
    std::vector<std::string> lines;
    while (lines.size() < count) {
        for (std::size_t n = 1 + r.Below(8); n > 0; --n) lines.push_back(maker.Line(r, charset, 40 + r.Below(37)));
        lines.emplace_back();
    }
    return lines;
}

// The Received header is folded: its second line starts with a tab.
void AddHeader(BenchMessage& m, std::string_view contentType) {
    for (std::string line : {"Return-Path: <user123@example.co.jp>",
                             "Received: from mx3.example.net (mx.example.net [192.0.2.17]) by mail.example.jp",
                             "\twith ESMTP id 00A1B2C3 for <user77@example.jp>; Tue, 4 Feb 2020 18:15:00 +0900",
                             "Date: Tue, 4 Feb 2020 18:15:00 +0900", "From: Taro Yamada <user123@example.co.jp>",
                             "To: user77@example.jp", "Subject: =?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTyEjGyhC?=",
                             "Message-ID: <5E000001.4711@example.co.jp>", "MIME-Version: 1.0"}) {
        Add(m, std::move(line));
    }
    Add(m, "Content-Type: " + std::string(contentType));
    Add(m, "X-Becky-Status: 0,0,0,0,0,5E000000,0");
    // The empty line ends the header.
    Add(m, "");
}

// Pads with '=': 4 bytes give 8 characters, the last two "==".
std::string Base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // v holds 24 bits, the first byte in bits 16 to 23 and missing bytes left as zero.
        std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

void AddBase64Lines(BenchMessage& m, std::string_view bytes) {
    const std::string encoded = Base64(bytes);
    // Lines of 76 characters; the last can be shorter.
    for (std::size_t at = 0; at < encoded.size(); at += 76) Add(m, encoded.substr(at, 76));
}

// A Japanese mail in UTF-8, one part, 8bit: about 16 KB.
BenchMessage PlainMessage() {
    BenchMessage m;
    AddHeader(m, "text/plain; charset=utf-8");
    for (std::string& line : Paragraphs(Charset::Utf8, 300)) Add(m, std::move(line));
    return m;
}

// Gmail's shape: multipart/alternative, the text in base64, the HTML in base64.
BenchMessage GmailMessage() {
    BenchMessage m;
    AddHeader(m, "multipart/alternative; boundary=\"000000000000f1a2b3059dc0a1b2\"");
    std::string text, html = "<div dir=\"ltr\">";
    for (const std::string& line : Paragraphs(Charset::Utf8, 300)) {
        // Lines are joined with CR LF before encoding, so the decoded part has line ends.
        text += line + "\r\n";
        // An empty line becomes an empty div with a break, any other line its own div.
        html += line.empty() ? "<div><br></div>" : "<div>" + line + "</div>";
    }
    html += "</div>";
    Add(m, "--000000000000f1a2b3059dc0a1b2");
    Add(m, "Content-Type: text/plain; charset=\"UTF-8\"");
    Add(m, "Content-Transfer-Encoding: base64");
    Add(m, "");
    AddBase64Lines(m, text);
    Add(m, "--000000000000f1a2b3059dc0a1b2");
    Add(m, "Content-Type: text/html; charset=\"UTF-8\"");
    Add(m, "Content-Transfer-Encoding: base64");
    Add(m, "");
    AddBase64Lines(m, html);
    Add(m, "--000000000000f1a2b3059dc0a1b2--");
    return m;
}

// A short text with a 4 MB base64 attachment: pass 1 reads every line, pass 2 only the text.
BenchMessage AttachmentMessage() {
    BenchMessage m;
    AddHeader(m, "multipart/mixed; boundary=\"----=_NextPart_000_0001_01D5DC2E.7A3B1C40\"");
    Add(m, "This is a multi-part message in MIME format.");
    Add(m, "");
    Add(m, "------=_NextPart_000_0001_01D5DC2E.7A3B1C40");
    Add(m, "Content-Type: text/plain; charset=\"utf-8\"");
    Add(m, "");
    for (std::string& line : Paragraphs(Charset::Utf8, 20)) Add(m, std::move(line));
    Add(m, "------=_NextPart_000_0001_01D5DC2E.7A3B1C40");
    Add(m, "Content-Type: application/pdf; name=\"report.pdf\"");
    Add(m, "Content-Disposition: attachment; filename=\"report.pdf\"");
    Add(m, "Content-Transfer-Encoding: base64");
    Add(m, "");
    Random r(7);
    // 3 << 20 is 3,145,728 bytes, about 4.2 MB of base64 in roughly 55,200 lines of 76.
    std::string pdf(3 << 20, '\0');
    // Each byte takes the low 8 bits of one draw, from its own seed, so the attachment does not
    // change the text drawn above.
    for (char& c : pdf) c = static_cast<char>(r.Next());
    AddBase64Lines(m, pdf);
    Add(m, "------=_NextPart_000_0001_01D5DC2E.7A3B1C40--");
    return m;
}

void Scan(DecodedMessage& decoded, const BenchMessage& m) {
    // One DecodedMessage is reused across iterations, and Reset comes before each scan.
    decoded.Reset("");
    // Every line goes in with its offset, and EndScan gets the message end.
    for (const Line& line : m.lines) decoded.ScanLine(line.text, line.offset);
    decoded.EndScan(m.end);
}

void BM_MimePass1(benchmark::State& state, BenchMessage (*make)()) {
    const BenchMessage m = make();
    DecodedMessage decoded;
    for (auto _ : state) {
        Scan(decoded, m);
        benchmark::DoNotOptimize(decoded.BodyRange());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.Bytes()));
}

// Both passes, as decoded mode runs them.
void BM_MimeBothPasses(benchmark::State& state, BenchMessage (*make)()) {
    const BenchMessage m = make();
    DecodedMessage decoded;
    std::string out;
    for (auto _ : state) {
        Scan(decoded, m);
        // The range is half-open in offsets, as the test below reads it: a line is passed on when
        // first <= offset < second.
        const auto range = decoded.BodyRange();
        out.clear();
        // Without a range no body line is passed, but EndBody still runs.
        if (range) {
            for (const Line& line : m.lines) {
                if (line.offset >= range->first && line.offset < range->second) decoded.BodyLine(line.text, out);
            }
        }
        decoded.EndBody(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.Bytes()));
}

// The exact mode's line rules over the same lines, for the ratio.
void BM_ExactLines(benchmark::State& state, BenchMessage (*make)()) {
    const BenchMessage m = make();
    IndexRecord record;
    record.messageKey = "5E000000";
    record.bodyCharset = "utf-8";
    for (auto _ : state) {
        // scan and fields start fresh each iteration, as for a new message.
        MessageScanState scan;
        MessageFields fields;
        for (const Line& line : m.lines) {
            // Stops at the first line for which ScanMessageLine returns true; lines after it are
            // not read, though Bytes still counts the whole message.
            if (ScanMessageLine(record, line.text, scan, fields)) break;
        }
        benchmark::DoNotOptimize(fields.body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.Bytes()));
}

// Each shape is built once per benchmark from the function passed, outside the timed loop.
BENCHMARK_CAPTURE(BM_MimePass1, plain_utf8, PlainMessage);
BENCHMARK_CAPTURE(BM_MimePass1, gmail_alternative, GmailMessage);
BENCHMARK_CAPTURE(BM_MimePass1, attachment_3mb, AttachmentMessage);
BENCHMARK_CAPTURE(BM_MimeBothPasses, plain_utf8, PlainMessage);
BENCHMARK_CAPTURE(BM_MimeBothPasses, gmail_alternative, GmailMessage);
BENCHMARK_CAPTURE(BM_MimeBothPasses, attachment_3mb, AttachmentMessage);
BENCHMARK_CAPTURE(BM_ExactLines, plain_utf8, PlainMessage);
BENCHMARK_CAPTURE(BM_ExactLines, gmail_alternative, GmailMessage);
BENCHMARK_CAPTURE(BM_ExactLines, attachment_3mb, AttachmentMessage);

}  // namespace
}  // namespace vellum::bench

BENCHMARK_MAIN();
