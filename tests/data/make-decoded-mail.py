#!/usr/bin/env python3
"""Writes the Decoded fixture folder: one message file of mail shaped as the big mailers send it
(folded parameters, multipart/alternative with and without preamble, nested related and mixed,
HTML only, base64 and quoted-printable UTF-8, ISO-2022-JP, Shift_JIS, EUC-JP, a Latin-1
newsletter, a GB2312 spam, no Date, a forwarded message, a last message without "."), and its
Folder.idx. The decoded mode's expected document is tests/data/Decoded.REN. Run from tests/data/."""
import base64
import os
import quopri

CRLF = b'\r\n'


def jis(text):
    return text.encode('iso2022_jp')


def b64_lines(data, width=76):
    encoded = base64.b64encode(data)
    return [encoded[i:i + width] for i in range(0, len(encoded), width)]


def qp_lines(data):
    return quopri.encodestring(data).replace(b'\r\n', b'\n').split(b'\n')


def word(charset, data):
    return b'=?' + charset + b'?B?' + base64.b64encode(data) + b'?='


def message(key, headers, body_lines, dot=True):
    lines = list(headers) + [b'X-Becky-Status: 1,0,0,0,0,' + key + b',0', b''] + list(body_lines)
    if dot:
        lines.append(b'.')
    return b''.join(line + CRLF for line in lines)


messages = []   # (key, bytes)
index = []      # (key, subject, sender, recipients, message id, body charset, field charset)

# 1. Outlook: multipart/alternative, parameters folded onto TAB lines, quoted-printable text.
plain = 'Hello Taro,\n\nthe meeting moves to Friday, 10:00 — room “Sakura”.\n\nBest regards,\nJiro\n'.encode('utf-8')
html = '<html><body><p>Hello Taro,</p><p>the meeting moves to <b>Friday</b>.</p></body></html>'.encode('utf-8')
messages.append((b'4001', message(b'4001', [
    b'From: "Jiro Suzuki" <jiro@example.org>',
    b'To: <taro@example.com>',
    b'Subject: Meeting moved',
    b'Date: Mon, 14 Jun 2021 08:30:00 +0900',
    b'Message-ID: <000001d76093$4001$@example.org>',
    b'MIME-Version: 1.0',
    b'Content-Type: multipart/alternative;',
    b'\tboundary="----=_NextPart_000_0001_01D76093.4001"',
    b'X-Mailer: Microsoft Outlook 16.0',
], [b'This is a multipart message in MIME format.', b'',
    b'------=_NextPart_000_0001_01D76093.4001',
    b'Content-Type: text/plain;', b'\tcharset="utf-8"', b'Content-Transfer-Encoding: quoted-printable', b'']
   + qp_lines(plain) +
   [b'------=_NextPart_000_0001_01D76093.4001',
    b'Content-Type: text/html;', b'\tcharset="utf-8"', b'Content-Transfer-Encoding: quoted-printable', b'']
   + qp_lines(html) +
   [b'------=_NextPart_000_0001_01D76093.4001--', b''])))
index.append((b'4001', b'Meeting moved', b'"Jiro Suzuki" <jiro@example.org>', b'taro@example.com',
               b'<000001d76093$4001$@example.org>', b'utf-8', b''))

# 2. Gmail: alternative without preamble, base64 UTF-8 Japanese, an emoji outside code page 932.
plain = 'こんにちは、太郎さん。\n\n明日の資料を送ります 📎\n①②③ と ～ もそのままです。\n'.encode('utf-8')
html = '<div dir="ltr">こんにちは、太郎さん。<br><br>明日の資料を送ります 📎</div>'.encode('utf-8')
messages.append((b'4002', message(b'4002', [
    b'MIME-Version: 1.0',
    b'Date: Tue, 15 Jun 2021 10:11:12 +0900',
    b'Message-ID: <CAF4002@mail.gmail.com>',
    b'Subject: ' + word(b'UTF-8', '資料の送付'.encode('utf-8')),
    b'From: ' + word(b'UTF-8', '花子'.encode('utf-8')) + b' <hanako@example.jp>',
    b'To: taro@example.com',
    b'Content-Type: multipart/alternative; boundary="000000000000a1b2c3d4e5f60001"',
], [b'--000000000000a1b2c3d4e5f60001',
    b'Content-Type: text/plain; charset="UTF-8"', b'Content-Transfer-Encoding: base64', b'']
   + b64_lines(plain) +
   [b'--000000000000a1b2c3d4e5f60001',
    b'Content-Type: text/html; charset="UTF-8"', b'Content-Transfer-Encoding: base64', b'']
   + b64_lines(html) +
   [b'--000000000000a1b2c3d4e5f60001--'])))
index.append((b'4002', word(b'UTF-8', '資料の送付'.encode('utf-8')), word(b'UTF-8', '花子'.encode('utf-8')) + b' <hanako@example.jp>',
               b'taro@example.com', b'<CAF4002@mail.gmail.com>', b'utf-8', b''))

# 3. Apple Mail: mixed > alternative > related with an inline image, and a PDF attachment.
plain = 'Photos from the trip are attached.\nSee you soon.\n'.encode('utf-8')
html = '<html><head><style>p{color:red}</style></head><body><p>Photos from the trip&nbsp;are attached.</p><img src="cid:img1"></body></html>'.encode('utf-8')
messages.append((b'4003', message(b'4003', [
    b'From: Saburo <saburo@example.net>',
    b'Content-Type: multipart/mixed;',
    b'\tboundary="Apple-Mail=_MIXED-4003"',
    b'Mime-Version: 1.0 (Mac OS X Mail 16.0)',
    b'Subject: Trip photos',
    b'Date: Wed, 16 Jun 2021 20:00:05 +0200',
    b'To: taro@example.com, hanako@example.jp',
    b'Message-Id: <4003@example.net>',
], [b'',
    b'--Apple-Mail=_MIXED-4003',
    b'Content-Type: multipart/alternative;', b'\tboundary="Apple-Mail=_ALT-4003"', b'', b'',
    b'--Apple-Mail=_ALT-4003',
    b'Content-Transfer-Encoding: 7bit', b'Content-Type: text/plain;', b'\tcharset=us-ascii', b'']
   + plain.rstrip(b'\n').split(b'\n') +
   [b'--Apple-Mail=_ALT-4003',
    b'Content-Type: multipart/related;', b'\ttype="text/html";', b'\tboundary="Apple-Mail=_REL-4003"', b'', b'',
    b'--Apple-Mail=_REL-4003',
    b'Content-Transfer-Encoding: 7bit', b'Content-Type: text/html;', b'\tcharset=us-ascii', b'', html,
    b'--Apple-Mail=_REL-4003',
    b'Content-Transfer-Encoding: base64', b'Content-Disposition: inline;', b'\tfilename=photo.jpg',
    b'Content-Type: image/jpeg;', b'\tname="photo.jpg"', b'Content-Id: <img1>', b'']
   + b64_lines(b'\xff\xd8\xff\xe0' + bytes(range(256)) * 4) +
   [b'--Apple-Mail=_REL-4003--', b'', b'--Apple-Mail=_ALT-4003--', b'',
    b'--Apple-Mail=_MIXED-4003',
    b'Content-Disposition: attachment;', b'\tfilename=notes.pdf', b'Content-Type: application/pdf;',
    b'\tname="notes.pdf"', b'Content-Transfer-Encoding: base64', b'']
   + b64_lines(b'%PDF-1.4\n' + bytes(200)) +
   [b'--Apple-Mail=_MIXED-4003--'])))
index.append((b'4003', b'Trip photos', b'Saburo <saburo@example.net>', b'taro@example.com, hanako@example.jp',
               b'<4003@example.net>', b'', b''))

# 4. HTML only, from a shop: entities, script and head dropped, block elements to lines.
html = ('<!DOCTYPE html><html><head><title>Order</title><script>var x = "<p>";</script></head>'
        '<body><h1>Thank you &amp; welcome</h1><p>Your order #1234 has shipped.</p>'
        '<table><tr><td>Item</td><td>Qty</td></tr><tr><td>Tea &lt;green&gt;</td><td>2</td></tr></table>'
        '<p>Questions?&nbsp;Write to <a href="mailto:help@example.com">help@example.com</a>.</p></body></html>')
messages.append((b'4004', message(b'4004', [
    b'Date: 17 Jun 2021 09:00:00 -0000',
    b'From: Example Shop <noreply@shop.example.com>',
    b'To: taro@example.com',
    b'Subject: Your order has shipped',
    b'Message-ID: <4004.shop@example.com>',
    b'MIME-Version: 1.0',
    b'Content-Type: text/html; charset=ISO-8859-1',
    b'Content-Transfer-Encoding: 7bit',
], [html.encode('latin-1')])))
index.append((b'4004', b'Your order has shipped', b'Example Shop <noreply@shop.example.com>', b'taro@example.com',
               b'<4004.shop@example.com>', b'iso-8859-1', b''))

# 5. iPhone: ISO-2022-JP with half-width katakana (ESC ( I).
# The katakana follow the kanji directly, with no return to ASCII between the two escapes.
body = [jis('了解です。')[:-3] + b'\x1b(I' + bytes(ord(c) - 0xff61 + 0x21 for c in 'ﾃｽﾄ') + b'\x1b(B', b'',
        jis('ｉＰｈｏｎｅから送信')]
messages.append((b'4005', message(b'4005', [
    b'Content-Type: text/plain;', b'\tcharset=iso-2022-jp', b'Content-Transfer-Encoding: 7bit',
    b'From: ' + word(b'iso-2022-jp', jis('花子')) + b' <hanako@example.jp>', b'Mime-Version: 1.0 (1.0)',
    b'Date: Fri, 18 Jun 2021 07:05:00 +0900', b'Subject: ' + word(b'iso-2022-jp', jis('了解')),
    b'Message-Id: <4005@example.jp>', b'To: taro@example.com', b'X-Mailer: iPhone Mail (18F72)',
], body)))
index.append((b'4005', jis('了解'), jis('花子') + b' <hanako@example.jp>', b'taro@example.com', b'<4005@example.jp>',
               b'iso-2022-jp', b''))

# 6. A Japanese carrier: Shift_JIS, no charset parameter (the index names it), NEC characters.
messages.append((b'4006', message(b'4006', [
    b'From: kei@docomo.example.ne.jp', b'To: taro@example.com', b'Subject: ' + word(b'Shift_JIS', '連絡'.encode('cp932')),
    b'Date: Sat, 19 Jun 2021 12:00:00 +0900', b'Message-ID: <4006@docomo.example.ne.jp>',
    b'MIME-Version: 1.0', b'Content-Type: text/plain', b'Content-Transfer-Encoding: 8bit',
], ['①番出口で待っています。'.encode('cp932'), '㈱サンプル　髙橋'.encode('cp932')])))
index.append((b'4006', '連絡'.encode('cp932'), b'kei@docomo.example.ne.jp', b'taro@example.com',
              b'<4006@docomo.example.ne.jp>', b'Shift_JIS', b''))

# 7. EUC-JP from an old Unix mailer, quoted-printable.
messages.append((b'4007', message(b'4007', [
    b'From: Goro <goro@example.ac.jp>', b'To: taro@example.com', b'Subject: ' + word(b'EUC-JP', '研究会'.encode('euc_jp')),
    b'Date: Sun, 20 Jun 2021 15:30:00 +0900', b'Message-Id: <4007@example.ac.jp>', b'MIME-Version: 1.0',
    b'Content-Type: text/plain; charset=EUC-JP', b'Content-Transfer-Encoding: quoted-printable',
], qp_lines('研究会は来週の火曜日です。\n資料は前日までにお送りください。\n'.encode('euc_jp')))))
index.append((b'4007', word(b'EUC-JP', '研究会'.encode('euc_jp')), b'Goro <goro@example.ac.jp>', b'taro@example.com',
              b'<4007@example.ac.jp>', b'', b''))

# 8. A Latin-1 newsletter, quoted-printable, with a soft line break.
text = ('Caf\xe9 News \u2014 June\n\nOur new cr\xe8me br\xfbl\xe9e is here. Come and try it at the caf\xe9 on the corner of the '
        'square, open every day from 8 to 20.\n\nUnsubscribe: reply with "stop".\n')
messages.append((b'4008', message(b'4008', [
    b'From: =?iso-8859-1?Q?Caf=E9_Corner?= <news@cafe.example.fr>', b'To: taro@example.com',
    b'Subject: =?iso-8859-1?Q?Nouvelles_du_caf=E9?=', b'Date: Mon, 21 Jun 2021 06:00:00 +0200',
    b'Message-ID: <4008@cafe.example.fr>', b'MIME-Version: 1.0',
    b'Content-Type: text/plain; charset="iso-8859-1"', b'Content-Transfer-Encoding: quoted-printable',
], qp_lines(text.replace('\u2014', '-').encode('latin-1')))))
index.append((b'4008', b'=?iso-8859-1?Q?Nouvelles_du_caf=E9?=', b'=?iso-8859-1?Q?Caf=E9_Corner?= <news@cafe.example.fr>',
              b'taro@example.com', b'<4008@cafe.example.fr>', b'iso-8859-1', b''))

# 9. GB2312 spam, base64.
messages.append((b'4009', message(b'4009', [
    b'From: "=?gb2312?B?' + base64.b64encode('发票'.encode('gb2312')) + b'?=" <sales@spam.example.cn>',
    b'To: taro@example.com', b'Subject: =?gb2312?B?' + base64.b64encode('代开发票'.encode('gb2312')) + b'?=',
    b'Date: Tue, 22 Jun 2021 03:04:05 +0800', b'Message-ID: <4009@spam.example.cn>', b'MIME-Version: 1.0',
    b'Content-Type: text/plain; charset="gb2312"', b'Content-Transfer-Encoding: base64',
], b64_lines('您好！本公司代开各地发票。\n联系电话：13800000000\n'.encode('gb2312')))))
index.append((b'4009', b'=?gb2312?B?' + base64.b64encode('代开发票'.encode('gb2312')) + b'?=',
              b'"=?gb2312?B?' + base64.b64encode('发票'.encode('gb2312')) + b'?=" <sales@spam.example.cn>',
              b'taro@example.com', b'<4009@spam.example.cn>', b'gb2312', b''))

# 10. No Date header at all: both date lines stay empty (nothing from the message before).
messages.append((b'4010', message(b'4010', [
    b'From: nodate@example.org', b'To: taro@example.com', b'Subject: No date', b'Message-ID: <4010@example.org>',
    b'Content-Type: text/plain; charset=us-ascii',
], [b'This message has no Date header.'])))
index.append((b'4010', b'No date', b'nodate@example.org', b'taro@example.com', b'<4010@example.org>', b'us-ascii', b''))

# 11. A forwarded message: its own Date lines inside stay out of the record's dates.
messages.append((b'4011', message(b'4011', [
    b'From: Hanako <hanako@example.jp>', b'To: taro@example.com', b'Subject: Fwd: Meeting moved',
    b'Date: Wed, 23 Jun 2021 18:00:00 +0900', b'Message-ID: <4011@example.jp>', b'MIME-Version: 1.0',
    b'Content-Type: multipart/mixed; boundary="fwd-4011"',
], [b'--fwd-4011', b'Content-Type: text/plain; charset=utf-8', b'',
    b'FYI, see below.', b'', b'Date: Mon, 14 Jun 2021 08:30:00 +0900 (quoted in the text)',
    b'--fwd-4011', b'Content-Type: message/rfc822', b'Content-Disposition: attachment', b'',
    b'From: "Jiro Suzuki" <jiro@example.org>', b'Date: Mon, 14 Jun 2021 08:30:00 +0900', b'Subject: Meeting moved',
    b'Content-Type: text/plain; charset=us-ascii', b'', b'the meeting moves to Friday.',
    b'--fwd-4011--'])))
index.append((b'4011', b'Fwd: Meeting moved', b'Hanako <hanako@example.jp>', b'taro@example.com', b'<4011@example.jp>',
              b'utf-8', b''))

# 12. The last message of the file, without its "." line: it ends with the file.
messages.append((b'4012', message(b'4012', [
    b'From: Taro <taro@example.com>', b'To: Taro <taro@example.com>', b'Subject: Note to self',
    b'Date: Thu, 24 Jun 2021 23:59:59 +0900', b'Message-ID: <4012@example.com>',
    b'Content-Type: text/plain; charset=utf-8', b'Content-Transfer-Encoding: 8bit',
], ['買い物: 牛乳、卵'.encode('utf-8'), b'', b''], dot=False)))
index.append((b'4012', b'Note to self', b'Taro <taro@example.com>', b'Taro <taro@example.com>', b'<4012@example.com>',
              b'utf-8', b''))


def index_line(key, subject, sender, recipients, message_id, body_charset, field_charset):
    fields = [b'0'] * 20
    fields[1], fields[2], fields[3], fields[4], fields[5], fields[6] = key, b'00001', subject, sender, recipients, message_id
    fields[16], fields[19] = body_charset, field_charset
    return b'\x01'.join(fields) + CRLF


os.makedirs('Decoded', exist_ok=True)
with open('Decoded/00001.bmf', 'wb') as out:
    out.write(b''.join(data for _, data in messages))
with open('Decoded/Folder.idx', 'wb') as out:
    out.write(b''.join(index_line(*fields) for fields in index))
