#!/usr/bin/env python3
"""Decoded mode's bodies and dates against Python's email package, on generated messages.

    mime_python_check.py TOOL [MESSAGE_FILE...]

TOOL is mime_decode_tool. A few hundred seeded messages shaped like what mailers send (nested
multiparts, preambles and epilogues, transfer encodings, dispositions, forwarded messages,
missing close delimiters, charsets whose Python codec reads the bytes used here exactly as the
Encoding Standard's decoder does) are decoded by TOOL and by Python:
msg.get_body(preferencelist=('plain', 'html')).get_content(), else the first text/plain, else
text/html part outside attached messages; HTML by a renderer on html.parser with the same rules;
dates by email.utils. Bodies are compared after line ends are made one kind and trailing empty
lines are dropped. MESSAGE_FILEs (real messages, e.g. from mail libraries' test suites) are
compared the same way; those Python cannot decode are counted apart. Python's codecs handle some
invalid bytes otherwise than the Encoding Standard's decoders; with MIME_CHECK_WHATWG_DECODER set to
a decoder of the standard's (whatwg_decode, which encoding_compare_test builds beside its reference:
BUILD/tests/encoding_compare/target/release/whatwg_decode), real messages' texts are decoded by it.
Environment: MIME_CHECK_SEED, MIME_CHECK_COUNT, MIME_CHECK_KEEP (a folder to keep the messages in),
MIME_CHECK_SHOW (how many differences to print, 5).
"""
import base64
import email
import email.policy
import email.utils
import html
import html.parser
import os
import quopri
import random
import re
import subprocess
import sys
import tempfile

# ---- the rule a reader follows, in Python ----

# Labels as messages write them -> the Python codec that decodes the bytes generated for them
# exactly as the Encoding Standard's decoder for that label does.
CODECS = {
    'utf-8': 'utf-8',
    'us-ascii': 'latin-1',    # ASCII text only
    'iso-8859-1': 'latin-1',  # no bytes 0x80-0x9F
    'iso-2022-jp': 'iso2022_jp',
    'shift_jis': 'shift_jis',
    'euc-jp': 'euc_jp',
    'gb2312': 'gb2312',
}


def detect_codec(data):
    if any(escape in data for escape in (b'\x1b$B', b'\x1b$@', b'\x1b(J', b'\x1b(I')):
        return 'iso2022_jp'
    try:
        data.decode('utf-8')
        return 'utf-8'
    except UnicodeDecodeError:
        return 'shift_jis'


# For real messages: the labels the decoders know, each read by the nearest Python codec (the
# Encoding Standard reads the ASCII and Latin-1 labels as windows-1252).
REAL_LABELS = {}


def real_codec(label):
    label = label.strip().lower()
    if label not in REAL_LABELS:
        known = subprocess.run([TOOL[0], '--known', label]).returncode == 0
        codec = None
        if known:
            if label in ('us-ascii', 'ascii', 'iso-8859-1', 'latin1', 'iso8859-1', 'windows-1252', 'cp1252'):
                codec = 'cp1252'
            else:
                try:
                    codec = __import__('codecs').lookup(label).name
                except LookupError:
                    codec = None
        REAL_LABELS[label] = codec
    return REAL_LABELS[label]


WHATWG_DECODER = os.environ.get('MIME_CHECK_WHATWG_DECODER')
DETECTED_LABELS = {'iso2022_jp': 'iso-2022-jp', 'utf-8': 'utf-8', 'shift_jis': 'shift_jis'}
KNOWN_LABELS = {}


def whatwg_text(data, label, index_label):
    """The text a decoder of the Encoding Standard gives for the first label the decoders know,
    else for the label the detection rule picks."""
    chosen = None
    for candidate in (label, index_label):
        if not candidate:
            continue
        if candidate not in KNOWN_LABELS:
            KNOWN_LABELS[candidate] = subprocess.run([TOOL[0], '--known', candidate]).returncode == 0
        if KNOWN_LABELS[candidate]:
            chosen = candidate
            break
    chosen = chosen or DETECTED_LABELS[detect_codec(data)]
    decoded = subprocess.run([WHATWG_DECODER, chosen.strip()], input=data, capture_output=True, check=True)
    return decoded.stdout.decode('utf-8')


def codec_for(label, index_label):
    for candidate in (label, index_label):
        if not candidate:
            continue
        if REAL[0]:
            codec = real_codec(candidate)
            if codec:
                return codec
        elif candidate.strip().lower() in CODECS:
            return CODECS[candidate.strip().lower()]
    return None


HIDDEN = {'script', 'style', 'title', 'template', 'iframe', 'noembed', 'noframes'}
BLOCK = set('address article aside blockquote body caption center dd details dialog dir div dl dt fieldset '
            'figcaption figure footer form h1 h2 h3 h4 h5 h6 header hgroup hr html legend li main menu nav ol p '
            'section summary table tbody tfoot thead tr ul'.split())
HEAD_ONLY = set('html head meta link base title style script noscript basefont bgsound template'.split())
SPACE = ' \t\n\r\f'


class Renderer(html.parser.HTMLParser):
    """HTML to text by the rules decoded mode follows, on Python's own tokenizer."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out = []
        self.line_has_text = False
        self.pending_blank = False
        self.hidden = None
        self.in_head = False
        self.pre = 0
        self.pre_skip_newline = False

    def line_break(self):
        self.out.append('\n')
        self.line_has_text = False
        self.pending_blank = False

    def block_break(self):
        if self.line_has_text:
            self.line_break()
        self.pending_blank = False

    def char(self, c):
        if self.in_head:
            if c in SPACE:
                return
            self.in_head = False
        if self.pre:
            if c == '\r':
                return
            skip = self.pre_skip_newline and c == '\n'
            self.pre_skip_newline = False
            if skip:
                return
            if c == '\n':
                self.line_break()
            else:
                self.out.append(c)
                self.line_has_text = True
            return
        if c in SPACE:
            if self.line_has_text:
                self.pending_blank = True
            return
        if self.pending_blank:
            self.out.append(' ')
            self.pending_blank = False
        self.out.append(c)
        self.line_has_text = True

    def handle_starttag(self, tag, attrs):
        if tag in HIDDEN:
            self.hidden = tag
            return
        if self.in_head and tag not in HEAD_ONLY:
            self.in_head = False
        self.tag(tag, False)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if self.hidden:
            if tag == self.hidden:
                self.hidden = None
            return
        self.tag(tag, True)

    def tag(self, tag, end):
        if tag == 'br':
            self.line_break()
        elif tag == 'head':
            self.in_head = not end
        elif tag in ('pre', 'listing'):
            self.block_break()
            if not end:
                self.pre += 1
                self.pre_skip_newline = True
            elif self.pre:
                self.pre -= 1
        elif tag in ('td', 'th'):
            if not end and self.line_has_text:
                self.pending_blank = True
        elif tag in BLOCK:
            if tag == 'body':
                self.in_head = False
            self.block_break()

    def handle_data(self, data):
        if self.hidden:
            return
        for c in data:
            self.char(c)


def html_to_text(source):
    renderer = Renderer()
    renderer.feed(source)
    renderer.close()
    return ''.join(renderer.out)


def normalise(text):
    """One kind of line end, no C0 controls but TAB, no leading byte-order mark, no trailing empty lines."""
    if text.startswith('\ufeff'):
        text = text[1:]
    lines = [re.sub('[\x00-\x08\x0a-\x1f]', '', line) for line in re.split('\r\n|\r|\n', text)]
    while lines and lines[-1] == '':
        lines.pop()
    return ''.join(line + '\r\n' for line in lines)


def parts_outside_messages(part):
    yield part
    if part.get_content_maintype() == 'message' or not part.is_multipart():
        return
    for sub in part.get_payload():
        yield from parts_outside_messages(sub)


def expected_body(raw, index_label):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    part = msg.get_body(preferencelist=('plain', 'html'))
    if part is None:
        for wanted in ('text/plain', 'text/html'):
            part = next((p for p in parts_outside_messages(msg) if p.get_content_type() == wanted), None)
            if part is not None:
                break
    if part is None:
        return ''
    data = part.get_payload(decode=True) or b''
    if REAL[0] and WHATWG_DECODER:
        text = whatwg_text(data, part.get_param('charset'), index_label)
    else:
        codec = codec_for(part.get_param('charset'), index_label) or detect_codec(data)
        text = data.decode(codec, errors='replace')
    if text.startswith('\ufeff'):
        text = text[1:]
    if part.get_content_subtype() == 'html':
        text = html_to_text(text)
    return normalise(text)


def expected_dates(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.compat32)
    value = msg['Date']
    if value is None:
        return '', ''
    parsed = email.utils.parsedate_tz(str(value))
    if parsed is None:
        return '', ''
    year = parsed[0]
    # Python reads 50-68 as 20xx; RFC 5322 as 19xx. Two-digit years come only from the date itself.
    match = re.search(r'\b[A-Za-z]{3}\s+(\d{2,4})\s', str(value))
    if match and len(match.group(1)) == 2:
        year = int(match.group(1)) + (2000 if int(match.group(1)) < 50 else 1900)
    day = '%04d/%02d/%02d' % (year, parsed[1], parsed[2])
    return day, '%s %02d:%02d:%02d' % (day, parsed[3], parsed[4], parsed[5])


# ---- messages as mailers send them ----

TEXTS = {
    'ascii': ['Hello,', 'Please find the minutes of the meeting below.', 'Best regards,', 'Taro',
              'The build passed on all platforms.', 'See you on Friday at 3 pm.', '> quoted line from before',
              '-- ', 'Sent from my phone', 'A line with  two  blanks and a tab\there.', 'Price: $10 & up <today>'],
    'latin': ['Grüße aus Köln!', 'Café crème à la française.', '¡Hola! ¿Qué tal?', 'Smørrebrød og æbleskiver.',
              'Année 2020 - été.', 'Prix : 10 EUR ?'],
    'japanese': ['お世話になっております。', '山田です。', '会議は金曜日の午後三時からです。', '資料を添付いたします。',
                 'よろしくお願いいたします。', '東京都千代田区丸の内一丁目', 'カタカナとひらがなと漢字。',
                 '日本語のテキストです。', '以上、ご確認ください。'],
    'chinese': ['您好，欢迎光临本店。', '特价优惠，机会难得！', '中文邮件测试。', '请回复本邮件。'],
    'unicode': ['Ελληνικά και Русский текст.', 'Emoji: 😀 🎉', '한국어 텍스트', 'Mixed 日本語 and English.'],
}
TEXT_KINDS = {
    'utf-8': ['ascii', 'latin', 'japanese', 'chinese', 'unicode'],
    'us-ascii': ['ascii'],
    'iso-8859-1': ['ascii', 'latin'],
    'iso-2022-jp': ['ascii', 'japanese'],
    'shift_jis': ['ascii', 'japanese'],
    'euc-jp': ['ascii', 'japanese'],
    'gb2312': ['ascii', 'chinese'],
}


def paragraph_lines(rng, kinds, count=None):
    lines = []
    for _ in range(count or rng.randint(1, 7)):
        kind = rng.choice(kinds)
        lines.append(rng.choice(TEXTS[kind]))
        if rng.random() < 0.25:
            lines.append('')
    if rng.random() < 0.3:
        lines += [''] * rng.randint(1, 3)  # trailing empty lines
    return lines


def html_from_lines(rng, lines, charset):
    def esc(line):
        text = html.escape(line, quote=False)
        if charset == 'us-ascii' or rng.random() < 0.2:
            text = ''.join(c if ord(c) < 128 else '&#%d;' % ord(c) for c in text)
        return text.replace('  ', ' &nbsp;')
    style = rng.choice(['gmail', 'outlook', 'apple', 'newsletter', 'pre'])
    if style == 'gmail':
        inner = ''.join('<div>%s</div>' % esc(line) if line else '<div><br></div>' for line in lines)
        return '<div dir="ltr">%s</div>\n' % inner
    if style == 'outlook':
        body = ''.join('<p class=MsoNormal>%s<o:p></o:p></p>\n' % esc(line) if line else
                       '<p class=MsoNormal><o:p>&nbsp;</o:p></p>\n' for line in lines)
        return ('<html xmlns:o="urn:schemas-microsoft-com:office:office">\n<head>\n'
                '<meta http-equiv=Content-Type content="text/html; charset=%s">\n<title>mail</title>\n'
                '<style><!--\np.MsoNormal {margin:0cm; font-size:11.0pt;}\n--></style>\n</head>\n'
                '<body lang=JA link="#0563C1"><div class=WordSection1>\n%s</div>\n</body>\n</html>\n' % (charset, body))
    if style == 'apple':
        return ('<html><head><meta http-equiv="content-type" content="text/html; charset=%s"></head>'
                '<body dir="auto">%s</body></html>' % (charset, '<br>'.join(esc(line) for line in lines)))
    if style == 'newsletter':
        rows = ''.join('<tr><td class="c">%s</td><td>&copy; &amp; more</td></tr>\n' % esc(line) for line in lines if line)
        return ('<!DOCTYPE html>\n<html><head><script>var x = "<p>" + 1;</script></head><body>\n'
                '<!-- tracking <p>pixel</p> -->\n<table width="100%%" style="a>b">\n%s</table>\n'
                '<p>Unsubscribe&nbsp;here &#8212; <a href="https://example.com/?a=1&amp;b=2">link</a></p>\n'
                '</body></html>\n' % rows)
    return '<pre>\n%s\n</pre>' % '\n'.join(esc(line) for line in lines)


def encode_body(rng, data, cte):
    if cte == 'base64':
        return base64.encodebytes(data).replace(b'\n', b'\r\n')
    if cte == 'quoted-printable':
        return quopri.encodestring(data.replace(b'\r\n', b'\n')).replace(b'\n', b'\r\n')
    return data


def fold(rng, name, value, params):
    text = '%s: %s' % (name, value)
    for key, val in params:
        sep = rng.choice([' ', '\r\n\t', '\r\n '])
        quoted = '"%s"' % val if rng.random() < 0.7 or any(c in val for c in '()<>@,;:\\"/[]?= ') else val
        text += ';%s%s=%s' % (sep, key, quoted)
    return text


# The index's body charset of the message being made: unlabelled parts are written in it, as the
# mailer that left the label out wrote them; without one they are in a charset the detection reads.
INDEX_LABEL = [None]


def text_part(rng, subtype, extra_headers=()):
    labelled = rng.random() < 0.85
    if labelled:
        charset = rng.choice(['utf-8'] * 4 + ['us-ascii', 'iso-8859-1', 'iso-2022-jp', 'iso-2022-jp', 'shift_jis',
                                               'euc-jp'] + (['gb2312'] if 'gb2312' in KNOWN else []))
    elif INDEX_LABEL[0] in CODECS:
        charset = INDEX_LABEL[0]
    else:
        charset = rng.choice(['utf-8', 'us-ascii', 'iso-2022-jp', 'shift_jis'])
    lines = paragraph_lines(rng, TEXT_KINDS[charset])
    text = '\r\n'.join(lines) + ('\r\n' if rng.random() < 0.8 else '')
    if subtype == 'html':
        text = html_from_lines(rng, lines, charset).replace('\n', '\r\n')
    data = text.encode(CODECS[charset])
    if charset == 'iso-2022-jp':
        cte = rng.choice(['7bit', '7bit', 'base64'])
    else:
        cte = rng.choice(['8bit', 'base64', 'quoted-printable']) if charset != 'us-ascii' else rng.choice(['7bit', 'quoted-printable'])
    label = charset if labelled else rng.choice([None, 'x-unknown-charset'])
    if label and rng.random() < 0.3:
        label = label.upper()
    params = [('charset', label)] if label else []
    if subtype == 'plain' and rng.random() < 0.2:
        params.append(('format', 'flowed'))
    headers = [fold(rng, rng.choice(['Content-Type', 'Content-type', 'content-type']), 'text/' + subtype, params),
               'Content-Transfer-Encoding: ' + rng.choice([cte, cte.upper(), cte.capitalize()])]
    headers += list(extra_headers)
    return headers, encode_body(rng, data, cte)


def binary_part(rng, mediatype, filename):
    data = bytes(rng.randrange(256) for _ in range(rng.randint(10, 400)))
    headers = [fold(rng, 'Content-Type', mediatype, [('name', filename)]),
               fold(rng, 'Content-Disposition', rng.choice(['attachment', 'inline']), [('filename', filename)]),
               'Content-Transfer-Encoding: base64']
    if rng.random() < 0.3:
        headers.append('Content-ID: <%s@example.jp>' % filename)
    return headers, encode_body(rng, data, 'base64')


BOUNDARY_STYLES = [
    lambda rng: '000000000000' + ''.join(rng.choice('0123456789abcdef') for _ in range(16)),         # Gmail
    lambda rng: '----=_NextPart_000_%04X_01D5%04X.%08X' % (rng.randrange(65536), rng.randrange(65536),
                                                         rng.randrange(1 << 32)),                     # Outlook
    lambda rng: 'Apple-Mail=_%08X-%04X-%04X' % (rng.randrange(1 << 32), rng.randrange(65536), rng.randrange(65536)),
    lambda rng: '------------' + ''.join(rng.choice('0123456789ABCDEFGHIJ') for _ in range(24)),     # Thunderbird
    lambda rng: '=_%x' % rng.randrange(1 << 40),                                                    # carriers
]


def multipart(rng, subtype, parts, outer_boundary=None, extra_params=()):
    if outer_boundary and rng.random() < 0.3:
        boundary = outer_boundary + '_alt'  # same prefix as the enclosing one
    else:
        boundary = rng.choice(BOUNDARY_STYLES)(rng)
    headers = [fold(rng, 'Content-Type', 'multipart/' + subtype, [('boundary', boundary)] + list(extra_params))]
    body = b''
    if rng.random() < 0.5:
        body += b'This is a multi-part message in MIME format.\r\n'
    if rng.random() < 0.2:
        body += b'\r\n'
    for part_headers, part_body in parts(boundary):
        body += b'--' + boundary.encode() + b'\r\n'
        if part_headers:
            body += '\r\n'.join(part_headers).encode() + b'\r\n'
        body += b'\r\n' + part_body
        if not part_body.endswith(b'\r\n'):
            body += b'\r\n'
    if rng.random() < 0.93:
        body += b'--' + boundary.encode() + b'--' + rng.choice([b'', b' ']) + b'\r\n'
        if rng.random() < 0.3:
            body += b'\r\nepilogue text\r\n'
    return headers, body


def random_part(rng, depth, boundary=None):
    # A whole message is text or a multipart; a part inside may be anything.
    roll = rng.random() if depth > 0 else rng.choice([0.0, 0.65, 0.7, 0.85, 0.92, 0.96])
    if depth >= 3 or roll < 0.35:
        return text_part(rng, rng.choice(['plain', 'plain', 'html']))
    if roll < 0.45:
        return binary_part(rng, rng.choice(['image/png', 'application/pdf', 'application/octet-stream']),
                           rng.choice(['photo.png', 'report.pdf', 'data.bin']))
    if roll < 0.52:
        return text_part(rng, 'plain', ['Content-Disposition: attachment; filename="notes.txt"'])
    if roll < 0.58:
        inner_headers, inner_body = random_message(rng, depth + 1)
        return ['Content-Type: message/rfc822', 'Content-Disposition: ' + rng.choice(['inline', 'attachment'])], \
            b'\r\n'.join(h.encode() for h in inner_headers) + b'\r\n\r\n' + inner_body
    if roll < 0.63:
        return binary_part(rng, 'text/calendar', 'invite.ics')
    if roll < 0.80:
        return multipart(rng, 'alternative', lambda b: [text_part(rng, 'plain'), text_part(rng, 'html')]
                         if rng.random() < 0.8 else [text_part(rng, 'html')], boundary)
    if roll < 0.90:
        def related(b):
            parts = [random_part(rng, depth + 1, b) if rng.random() < 0.5 else text_part(rng, 'html')]
            parts += [binary_part(rng, 'image/png', 'image%d.png' % i) for i in range(rng.randint(1, 2))]
            if rng.random() < 0.2:
                parts.append(text_part(rng, 'plain'))
            return parts
        return multipart(rng, 'related', related, boundary)
    if roll < 0.95:
        return multipart(rng, 'mixed', lambda b: [random_part(rng, depth + 1, b) for _ in range(rng.randint(1, 4))],
                         boundary)
    def digest(b):
        parts = []
        for _ in range(rng.randint(1, 3)):
            inner_headers, inner_body = random_message(rng, 3)
            parts.append(([], b'\r\n'.join(h.encode() for h in inner_headers) + b'\r\n\r\n' + inner_body))
        if rng.random() < 0.5:
            parts.append(text_part(rng, 'plain'))
        return parts
    return multipart(rng, 'digest', digest, boundary)


DAYS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun']
MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']


def random_date(rng):
    import datetime
    moment = datetime.datetime(1995, 1, 1) + datetime.timedelta(seconds=rng.randrange(30 * 365 * 86400))
    year = str(moment.year)
    if rng.random() < 0.1 and not 50 <= moment.year % 100 <= 68:
        year = year[2:]
    day = str(moment.day)
    style = rng.random()
    if style < 0.15:
        day = '%2d' % moment.day  # Postfix: a blank before a one-digit day
    elif style < 0.3:
        day = '%02d' % moment.day
    text = '%s %s %s %02d:%02d' % (day, MONTHS[moment.month - 1], year, moment.hour, moment.minute)
    if rng.random() < 0.9:
        text += ':%02d' % moment.second
    text += ' ' + rng.choice(['+0900', '-0700', '+0000', 'GMT', 'UT', 'EST', 'PDT', '+0530 (IST)', '+0900 (JST)'])
    if rng.random() < 0.8:
        text = DAYS[moment.weekday()] + ',' + rng.choice([' ', '  ', '']) + text
    return text


def random_message(rng, depth):
    headers = []
    if rng.random() < 0.4:
        headers.append('Received: from mx.example.jp (mx.example.jp [192.0.2.1])\r\n\tby mail.example.jp; '
                       + random_date(rng))
    if rng.random() < 0.3:
        headers.append('DKIM-Signature: v=1; a=rsa-sha256; d=example.jp; s=s1;\r\n\th=From:To:Subject:\r\n'
                       ' Date:Message-ID; bh=abc=;\r\n\tb=xyz')
    headers += ['From: =?UTF-8?B?5bGx55Sw?= <taro@example.jp>', 'To: hanako@example.com',
                'Subject: =?ISO-2022-JP?B?GyRCRnxLXBsoQg==?= test']
    if rng.random() < 0.9:
        headers.append('Date: ' + random_date(rng))
    headers += ['Message-ID: <%x@example.jp>' % rng.randrange(1 << 48), 'MIME-Version: 1.0']
    if depth == 0:
        headers.append('X-Becky-Status: 1,0,0,0,0,%d,0' % rng.randrange(100000))
    part_headers, body = random_part(rng, depth)
    return headers + part_headers, body


def generate(rng, count):
    messages = []
    for i in range(count):
        index_label = rng.choice([None, None, None, 'shift_jis', 'utf-8', 'iso-2022-jp', 'x-bogus'])
        INDEX_LABEL[0] = index_label
        headers, body = random_message(rng, 0)
        raw = b'\r\n'.join(h.encode() for h in headers) + b'\r\n\r\n' + body
        messages.append(('gen%04d.eml' % i, raw, index_label))
    return messages


# ---- the comparison ----

def run_tool(tool, folder, messages):
    by_label = {}
    for name, raw, label in messages:
        path = os.path.join(folder, name)
        with open(path, 'wb') as f:
            f.write(raw)
        by_label.setdefault(label, []).append(path)
    for label, paths in by_label.items():
        args = [tool] + (['--charset', label] if label else []) + paths
        subprocess.run(args, check=True)
    results = {}
    for name, raw, label in messages:
        with open(os.path.join(folder, name + '.out'), 'rb') as f:
            out = f.read().decode('utf-8')
        date, date_time, body = out.split('\n', 2)
        results[name] = (date, date_time, body)
    return results


def compare(tool, messages, folder, what):
    results = run_tool(tool, folder, messages)
    agree = 0
    unreadable = 0
    failures = []
    for name, raw, label in messages:
        try:
            body = expected_body(raw, label)
            dates = expected_dates(raw)
        except (LookupError, ValueError, TypeError, AttributeError) as error:
            unreadable += 1
            print('%s: %s: Python cannot decode it (%s)' % (what, name, error))
            continue
        date, date_time, got = results[name]
        if normalise(got) == body and (date, date_time) == dates:
            agree += 1
        else:
            failures.append(name)
            if len(failures) <= int(os.environ.get('MIME_CHECK_SHOW', '5')):
                print('--- %s %s differs' % (what, name))
                print('dates: got %r, Python %r' % ((date, date_time), dates))
                print('body got:\n%r\nbody Python:\n%r' % (normalise(got)[:1500], body[:1500]))
    total = len(messages) - unreadable
    print('%s: %d of %d messages agree with Python (%.1f%%)%s' % (
        what, agree, total, 100.0 * agree / max(total, 1),
        ', %d Python cannot decode' % unreadable if unreadable else ''))
    return failures


KNOWN = set()
TOOL = [None]
REAL = [False]  # whether real messages are being compared


def main():
    tool = sys.argv[1]
    TOOL[0] = tool
    for label in CODECS:
        if subprocess.run([tool, '--known', label]).returncode == 0:
            KNOWN.add(label)
    missing = sorted(set(CODECS) - KNOWN)
    if missing:
        print('charsets the decoders do not know yet, left out: %s' % ', '.join(missing))
    rng = random.Random(int(os.environ.get('MIME_CHECK_SEED', '20240601')))
    messages = generate(rng, int(os.environ.get('MIME_CHECK_COUNT', '400')))
    keep = os.environ.get('MIME_CHECK_KEEP')
    with tempfile.TemporaryDirectory() as scratch:
        folder = keep or scratch
        os.makedirs(folder, exist_ok=True)
        failures = compare(tool, messages, folder, 'generated')
        extra = []
        for path in sys.argv[2:]:
            with open(path, 'rb') as f:
                extra.append((os.path.basename(path), f.read(), None))
        if extra:
            REAL[0] = True
            compare(tool, extra, folder, 'given')  # reported, not judged: real mail has real faults
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
