// Decodes message files as decoded mode shows them, for the comparison with Python's email
// package (mime_python_check.py):
//   mime_decode_tool [--charset LABEL] FILE...   writes FILE.out: the date, the date and time,
//                                                 then the body (UTF-8, CR LF)
//   mime_decode_tool --known LABEL                exit status 0 when LABEL names a known charset
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "decode/encoding.h"
#include "mime/decoded_message.h"

int main(int argc, char** argv) {
    std::string charset;
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--known" && i + 1 < argc) return vellum::EncodingForLabel(argv[i + 1]) ? 0 : 1;
        if (arg == "--charset" && i + 1 < argc) {
            charset = argv[++i];
            continue;
        }
        std::ifstream in(arg, std::ios::binary);
        if (!in) {
            std::cerr << "cannot read " << arg << "\n";
            status = 1;
            continue;
        }
        const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const vellum::DecodedMessageText text = vellum::DecodeWholeMessage(message, charset);
        std::ofstream out(arg + ".out", std::ios::binary);
        out << text.sentDate << "\n" << text.sentDateTime << "\n" << text.body;
        if (!out) status = 1;
    }
    return status;
}
