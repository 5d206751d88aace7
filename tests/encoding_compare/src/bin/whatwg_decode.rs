// whatwg_decode LABEL: standard input decoded by encoding_rs for the encoding LABEL names, as
// UTF-8 on standard output. The reference decoder mime_python_check.py can compare real
// messages' texts with (MIME_CHECK_WHATWG_DECODER).
use std::io::{Read, Write};

fn main() {
    let label = std::env::args().nth(1).expect("usage: whatwg_decode LABEL");
    let encoding = encoding_rs::Encoding::for_label(label.as_bytes()).unwrap_or_else(|| {
        eprintln!("whatwg_decode: no encoding is labelled {}", label);
        std::process::exit(2)
    });
    let mut input = Vec::new();
    std::io::stdin().read_to_end(&mut input).expect("standard input");
    let (text, _) = encoding.decode_without_bom_handling(&input);
    std::io::stdout().write_all(text.as_bytes()).expect("standard output");
}
