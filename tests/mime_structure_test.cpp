/*
 * These tests cover MimeStructure, which reads a message one line at a time, each line with the
 * byte offset of its start, and builds a tree of parts linked by index. Each part links to its
 * first child and to its next sibling, and a negative index ends a chain. Scan drives it: Reset,
 * then Line for every line without its line end, then End with the total length. Afterwards
 * BodyPart picks the part to show, and the bodyBegin and bodyEnd offsets of that part index
 * straight into the original message text. Further tests cover the Date field, the caps on
 * nesting, parts and field size, and reuse.
 */
#include "mime/structure.h"

#include <gtest/gtest.h>

#include "mime/decoded_message.h"

namespace vellum {
namespace {

// The message's lines joined with CR LF, the way the folder's files hold them.
std::string Message(std::initializer_list<std::string_view> lines) {
    std::string message;
    for (std::string_view line : lines) message.append(line).append("\r\n");
    return message;
}

struct Scanned {
    MimeStructure structure;
    std::string message;
};

// Reset comes first so that a reused structure starts empty. For "a\r\nb" this calls Line("a", 0),
// Line("b", 3) and End(4). A last line with no LF is still passed, and End gets the full size so
// an unclosed part can end there.
void Scan(MimeStructure& structure, std::string_view message) {
    structure.Reset();
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? message.size() : end + 1;
        if (end == std::string_view::npos)
            end = message.size();
        else if (end > start && message[end - 1] == '\r')
            --end;
        structure.Line(message.substr(start, end - start), start);
        start = next;
    }
    structure.End(message.size());
}

// The part tree as text: "type/subtype", '!' for an attachment, children in brackets.
std::string Tree(const MimeStructure& structure, int index = 0) {
    // Index 0 is the root part, the message itself.
    const MimePart& part = structure.Part(static_cast<std::size_t>(index));
    std::string text = part.mediaType.type + "/" + part.mediaType.subtype + (part.attachment ? "!" : "");
    // A negative firstChild means a leaf, so no brackets are added.
    if (part.firstChild >= 0) {
        text += "[";
        // Siblings are walked through nextSibling until it goes negative, and each child is
        // printed by recursing into it.
        for (int child = part.firstChild; child >= 0;
             child = structure.Part(static_cast<std::size_t>(child)).nextSibling) {
            if (child != part.firstChild) text += ",";
            text += Tree(structure, child);
        }
        text += "]";
    }
    return text;
}

// The body lines of a part as the range gives them: the bytes between its offsets.
std::string_view BodyBytes(const MimeStructure& structure, std::size_t part, std::string_view message) {
    const MimePart& p = structure.Part(part);
    // The bytes are raw, still transfer-encoded, and include the line ends of the body lines. For
    // example, "Hello" and "World" give "Hello\r\nWorld\r\n".
    return message.substr(static_cast<std::size_t>(p.bodyBegin), static_cast<std::size_t>(p.bodyEnd - p.bodyBegin));
}

struct ShapeCase {
    const char* name;
    std::string message;
    std::string tree;
    std::string body;  // the raw bytes of the chosen part; "-" when none is chosen
};

// Expected choices: plain text wins over HTML whatever the order. A related start parameter picks
// the root by Content-ID. Attachments are used only when nothing else is available. Text inside an
// attached message is never the body. The body stops before the delimiter line, so the line end
// before it stays ("hi\r\n\r\n"). Delimiters may carry trailing blanks, but "--mx" and "--m-"
// count as text. A missing or subtype-less type becomes text/plain, digest parts default to
// message/rfc822, and only the first Content-Type counts.
TEST(MimeStructure, SplitsPartsAndChoosesTheBodyAsMailReadersDo) {
    const ShapeCase cases[] = {
        {"single part", Message({"Subject: a", "", "Hello", "World"}), "text/plain", "Hello\r\nWorld\r\n"},
        {"no header end", Message({"Subject: a", "Hello there", "x"}), "text/plain", "Hello there\r\nx\r\n"},
        {"folded boundary (Outlook)",
         Message({"Content-Type: multipart/alternative;", "\tboundary=\"----=_NextPart_000\"", "", "preamble",
                  "------=_NextPart_000", "Content-Type: text/plain; charset=utf-8", "", "plain text",
                  "------=_NextPart_000", "Content-Type: text/html", "", "<p>html</p>", "------=_NextPart_000--",
                  "epilogue"}),
         "multipart/alternative[text/plain,text/html]", "plain text\r\n"},
        {"no preamble (Gmail)",
         Message({"Content-Type: multipart/alternative; boundary=\"000000000000abcd\"", "", "--000000000000abcd",
                  "Content-Type: text/plain; charset=\"UTF-8\"", "", "hi", "", "--000000000000abcd",
                  "Content-Type: text/html; charset=\"UTF-8\"", "", "<div>hi</div>", "--000000000000abcd--"}),
         "multipart/alternative[text/plain,text/html]", "hi\r\n\r\n"},
        {"html only", Message({"Content-Type: text/html", "", "<b>x</b>"}), "text/html", "<b>x</b>\r\n"},
        {"html before plain: plain wins",
         Message({"Content-Type: multipart/alternative; boundary=b", "", "--b", "Content-Type: text/html", "", "H",
                  "--b", "", "P", "--b--"}),
         "multipart/alternative[text/html,text/plain]", "P\r\n"},
        {"nested related in mixed (Apple Mail)",
         Message({"Content-Type: multipart/mixed; boundary=outer",
                  "",
                  "--outer",
                  "Content-Type: multipart/related; boundary=rel",
                  "",
                  "--rel",
                  "Content-Type: multipart/alternative; boundary=alt",
                  "",
                  "--alt",
                  "Content-Type: text/html",
                  "",
                  "<p>H</p>",
                  "--alt--",
                  "--rel",
                  "Content-Type: image/png",
                  "",
                  "PNG",
                  "--rel--",
                  "--outer",
                  "Content-Type: text/plain",
                  "Content-Disposition: attachment; filename=a.txt",
                  "",
                  "att",
                  "--outer--"}),
         "multipart/mixed[multipart/related[multipart/alternative[text/html],image/png],text/plain!]", "<p>H</p>\r\n"},
        {"related start names the root",
         Message({"Content-Type: multipart/related; boundary=r; start=\"<two@x>\"", "", "--r",
                  "Content-Type: text/plain", "Content-ID: <one@x>", "", "one", "--r", "Content-Type: text/plain",
                  "Content-ID: <two@x>", "", "two", "--r--"}),
         "multipart/related[text/plain,text/plain]", "two\r\n"},
        {"only an attached text: the fallback takes it",
         Message({"Content-Type: multipart/mixed; boundary=m", "", "--m", "Content-Type: application/pdf", "", "PDF",
                  "--m", "Content-Type: text/plain", "Content-Disposition: attachment", "", "notes", "--m--"}),
         "multipart/mixed[application/pdf,text/plain!]", "notes\r\n"},
        {"forwarded message: its text is not the body",
         Message({"Content-Type: multipart/mixed; boundary=m", "", "--m", "Content-Type: text/plain", "", "see below",
                  "--m", "Content-Type: message/rfc822", "", "Date: Mon, 3 Feb 2020 10:00:00 +0900",
                  "Content-Type: multipart/alternative; boundary=inner", "", "--inner", "", "inner text", "--inner--",
                  "--m--"}),
         "multipart/mixed[text/plain,message/rfc822]", "see below\r\n"},
        {"only a forwarded message: empty body",
         Message({"Content-Type: multipart/mixed; boundary=m", "", "--m", "Content-Type: message/rfc822", "",
                  "Subject: inner", "", "inner text", "--m--"}),
         "multipart/mixed[message/rfc822]", "-"},
        {"digest parts default to messages",
         Message({"Content-Type: multipart/digest; boundary=d", "", "--d", "", "Subject: one", "", "text", "--d",
                  "Content-Type: text/plain", "", "typed", "--d--"}),
         "multipart/digest[message/rfc822,text/plain]", "typed\r\n"},
        {"missing close delimiter",
         Message({"Content-Type: multipart/mixed; boundary=m", "", "--m", "", "body text", "more"}),
         "multipart/mixed[text/plain]", "body text\r\nmore\r\n"},
        {"nested boundaries sharing a prefix",
         Message({"Content-Type: multipart/mixed; boundary=\"=_b\"", "", "--=_b",
                  "Content-Type: multipart/alternative; boundary=\"=_b_alt\"", "", "--=_b_alt", "", "plain",
                  "--=_b_alt--", "--=_b", "Content-Type: text/html", "", "h", "--=_b--"}),
         "multipart/mixed[multipart/alternative[text/plain],text/html]", "plain\r\n"},
        {"an outer delimiter ends an inner multipart without its close",
         Message({"Content-Type: multipart/mixed; boundary=o", "", "--o",
                  "Content-Type: multipart/alternative; boundary=i", "", "--i", "Content-Type: text/html", "", "h",
                  "--o", "", "after", "--o--"}),
         "multipart/mixed[multipart/alternative[text/html],text/plain]", "after\r\n"},
        {"delimiters in a row open one part",
         Message({"Content-Type: multipart/mixed; boundary=m", "", "--m", "--m", "--m--", "", "x", "--m--"}),
         "multipart/mixed[text/plain]", "x\r\n"},
        {"a delimiter at the very end opens an empty part",
         Message({"Content-Type: multipart/mixed; boundary=m", "", "--m", "Content-Type: text/html", "", "h", "--m"}),
         "multipart/mixed[text/html,text/plain]", ""},
        {"no first delimiter: no parts",
         Message({"Content-Type: multipart/mixed; boundary=m", "", "text without parts", "--m--"}), "multipart/mixed",
         "-"},
        {"multipart without boundary", Message({"Content-Type: multipart/mixed", "", "x"}), "multipart/mixed", "-"},
        {"delimiter with trailing blanks, near-misses are text",
         Message({"Content-Type: multipart/mixed; boundary=m", "", "--m  ", "", "a", "--mx", "--m-", "--m-- \t",
                  "epilogue"}),
         "multipart/mixed[text/plain]", "a\r\n--mx\r\n--m-\r\n"},
        {"part header ended by a delimiter",
         Message({"Content-Type: multipart/mixed; boundary=m", "", "--m", "Content-Type: text/html", "--m", "",
                  "second", "--m--"}),
         "multipart/mixed[text/html,text/plain]", "second\r\n"},
        {"invalid type reads as text/plain",
         Message({"Content-Type: multipart/mixed; boundary=m", "", "--m", "Content-Type: text", "", "t", "--m--"}),
         "multipart/mixed[text/plain]", "t\r\n"},
        {"top-level attachment disposition: the fallback takes it",
         Message({"Content-Type: text/plain", "Content-Disposition: attachment", "", "a"}), "text/plain!", "a\r\n"},
        {"first Content-Type counts",
         Message({"Content-Type: text/html", "Content-Type: multipart/mixed; boundary=m", "", "--m", "x"}), "text/html",
         "--m\r\nx\r\n"},
    };
    MimeStructure structure;
    // One structure object serves every case, so each case also checks that Reset leaves nothing
    // of the previous one behind.
    for (const ShapeCase& c : cases) {
        Scan(structure, c.message);
        EXPECT_EQ(Tree(structure), c.tree) << c.name;
        const std::optional<std::size_t> body = structure.BodyPart();
        // The marker "-" means no part may be chosen, and BodyPart must then be empty.
        if (c.body == "-") {
            EXPECT_FALSE(body) << c.name;
        } else {
            ASSERT_TRUE(body) << c.name;
            EXPECT_EQ(BodyBytes(structure, *body, c.message), c.body) << c.name;
        }
    }
}

// The folded Date is unfolded into "Tue, 4 Feb 2020 18:15:00 +0900". The second top-level Date and
// the Date in a part header are both ignored.
TEST(MimeStructure, KeepsOnlyTheFirstDateOfTheMessageItself) {
    MimeStructure structure;
    Scan(structure,
         Message({"Date: Tue,", " 4 Feb 2020 18:15:00 +0900", "Date: Wed, 5 Feb 2020 00:00:00 +0000",
                  "Content-Type: multipart/mixed; boundary=m", "", "--m", "Date: Thu, 6 Feb 2020", "", "x", "--m--"}));
    EXPECT_TRUE(structure.HasDate());
    EXPECT_EQ(structure.DateField(), "Tue, 4 Feb 2020 18:15:00 +0900");

    // A line that only looks like a Date but sits in the body is not a header, so no date is
    // found.
    Scan(structure, Message({"Subject: none", "", "Date: in the body"}));
    EXPECT_FALSE(structure.HasDate());
}

// Each level's first delimiter opens a child part that is itself a multipart. Past kMaxDepth no
// deeper multipart is opened, which gives kMaxDepth + 1 parts in total.
TEST(MimeStructure, StaysWithinItsCapsOnHostileNesting) {
    // Multiparts nested far deeper than kMaxDepth, then many parts: the scan ends, bounded.
    std::string message;
    const std::size_t depth = MimeStructure::kMaxDepth + 20;
    for (std::size_t i = 0; i < depth; ++i) {
        message += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" + std::to_string(i) +
                   "\r\n";
    }
    message += "\r\ndeep text\r\n";
    MimeStructure structure;
    Scan(structure, message);
    EXPECT_EQ(structure.PartCount(), MimeStructure::kMaxDepth + 1);  // the deepest is read as one part

    message = "Content-Type: multipart/mixed; boundary=m\r\n\r\n";
    // There are kMaxParts + 10 delimiters, each opening a part, but the count stops at kMaxParts.
    for (std::size_t i = 0; i < MimeStructure::kMaxParts + 10; ++i) message += "--m\r\n\r\npart\r\n";
    Scan(structure, message);
    EXPECT_EQ(structure.PartCount(), MimeStructure::kMaxParts);

    // The field is three times kMaxFieldBytes long. Even so, the media type at its front must
    // still be read, giving subtype "plain".
    std::string longField =
        "Content-Type: text/plain; x=\"" + std::string(3 * MimeStructure::kMaxFieldBytes, 'a') + "\"\r\n";
    Scan(structure, longField + "\r\nbody\r\n");
    EXPECT_EQ(structure.Part(0).mediaType.subtype, "plain");
}

// The first message sets a multipart tree, a Date, a charset and a Content-ID. After the second
// scan none of these may remain on part 0 or the structure.
TEST(MimeStructure, IsReusedAcrossMessages) {
    MimeStructure structure;
    Scan(structure, Message({"Content-Type: multipart/mixed; boundary=m", "Date: Tue, 4 Feb 2020 18:15:00 +0900", "",
                             "--m", "Content-Type: text/html; charset=utf-8", "Content-ID: <a>", "", "x", "--m--"}));
    Scan(structure, Message({"Subject: second", "", "y"}));
    EXPECT_EQ(Tree(structure), "text/plain");
    EXPECT_FALSE(structure.HasDate());
    EXPECT_TRUE(structure.Part(0).charset.empty());
    EXPECT_FALSE(structure.Part(0).hasContentId);
}

}  // namespace
}  // namespace vellum
