// Decodes every case of a case file with encoding_rs and writes the results in the format that
// tests/encoding_compare/encoding_dump.cpp writes ours in (encoding_cases.py describes both).
use encoding_rs::{CoderResult, Encoding};
use std::io::{Read, Write};

struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    fn take(&mut self, n: usize) -> &'a [u8] {
        let part = &self.bytes[self.pos..self.pos + n];
        self.pos += n;
        part
    }
    fn u8(&mut self) -> u8 {
        self.take(1)[0]
    }
    fn u32(&mut self) -> u32 {
        let b = self.take(4);
        u32::from_le_bytes([b[0], b[1], b[2], b[3]])
    }
}

fn put(out: &mut Vec<u8>, bytes: &[u8]) {
    out.extend_from_slice(&(bytes.len() as u32).to_le_bytes());
    out.extend_from_slice(bytes);
}

fn encoding(name: &[u8]) -> &'static Encoding {
    Encoding::for_label(name).expect("a case names an encoding by its name")
}

// The bytes decoded in pieces cut at `cuts`, without looking for a byte order mark.
fn decode(encoding: &'static Encoding, input: &[u8], cuts: &[usize]) -> Vec<u8> {
    let mut decoder = encoding.new_decoder_without_bom_handling();
    let mut out = Vec::new();
    let mut start = 0;
    for i in 0..=cuts.len() {
        let end = if i < cuts.len() { cuts[i] } else { input.len() };
        let last = i == cuts.len();
        let piece = &input[start..end];
        let room = decoder.max_utf8_buffer_length(piece.len()).expect("room");
        let mut buffer = vec![0u8; room];
        let (result, read, written, _) = decoder.decode_to_utf8(piece, &mut buffer, last);
        assert!(result == CoderResult::InputEmpty && read == piece.len());
        out.extend_from_slice(&buffer[..written]);
        start = end;
    }
    out
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    let mut bytes = Vec::new();
    std::fs::File::open(&args[1]).expect("case file").read_to_end(&mut bytes).expect("read");
    let mut r = Reader { bytes: &bytes, pos: 0 };
    let mut out = Vec::new();
    while r.pos < bytes.len() {
        match r.u8() {
            b'L' => {
                let n = r.u8() as usize;
                let label = r.take(n);
                let name = Encoding::for_label(label).map_or("", |e| e.name());
                put(&mut out, name.as_bytes());
            }
            b'D' => {
                let n = r.u8() as usize;
                let e = encoding(r.take(n));
                let n = r.u32() as usize;
                let input = r.take(n);
                let count = r.u32() as usize;
                let cuts: Vec<usize> = (0..count).map(|_| r.u32() as usize).collect();
                put(&mut out, &decode(e, input, &cuts));
            }
            b'B' => {
                let n = r.u8() as usize;
                let e = encoding(r.take(n));
                let size = r.u8() as usize;
                let count = r.u32() as usize;
                for _ in 0..count {
                    let input = r.take(size);
                    put(&mut out, &decode(e, input, &[]));
                }
            }
            kind => panic!("unknown case kind {}", kind),
        }
    }
    std::fs::File::create(&args[2]).expect("output").write_all(&out).expect("write");
}
