#!/usr/bin/env python3
"""Writes the RealMail fixture folder: messages shaped as mailers really send them, for the
line rules' handling of half-width katakana (ESC ( I), parameters after a TAB, and date lines
(blank runs, signature continuations, delivery dates). Run from tests/data/."""
import os

CRLF = b'\r\n'


def jis(s):
    """Text in ISO-2022-JP through code page 932 (so vendor characters such as ① survive)."""
    out = b''
    double = False
    for ch in s:
        b = ch.encode('cp932')
        if len(b) == 1:
            if double:
                out += b'\x1b(B'
                double = False
            out += b
            continue
        s1, s2 = b
        t = s1 - 0x81 if s1 <= 0x9f else s1 - 0xc1
        if s2 >= 0x9f:
            j1, j2 = 2 * t + 0x22, s2 - 0x7e
        else:
            j1, j2 = 2 * t + 0x21, (s2 - 0x1f if s2 < 0x80 else s2 - 0x20)
        if not double:
            out += b'\x1b$B'
            double = True
        out += bytes([j1, j2])
    if double:
        out += b'\x1b(B'
    return out


def kana(s):
    """Half-width katakana the way iPhones send them, closed by ESC ( B."""
    return b'\x1b(I' + bytes(ord(ch) - 0xff61 + 0x21 for ch in s) + b'\x1b(B'


def message(lines):
    return b''.join(line + CRLF for line in lines)


iphone = message([
    b'Return-Path: <hanako@example.jp>',
    b'Received: from smtpclient.apple ([192.0.2.10]) by mx.example.com; Sat, 12 Jun 2021 09:41:08 +0900',
    b'Content-Type: text/plain;',
    b'\tcharset=iso-2022-jp',
    b'Content-Transfer-Encoding: 7bit',
    b'From: Hanako <hanako@example.jp>',
    b'Mime-Version: 1.0 (1.0)',
    b'Date: Sat, 12 Jun 2021 09:41:07 +0900',
    b'Subject: =?iso-2022-jp?B?GyRCTjsychsoQiAbKEk2QDZFGyhC?=',
    b'Message-Id: <3001@example.jp>',
    b'To: taro@example.com',
    b'X-Mailer: iPhone Mail (18F72)',
    b'X-Becky-Status: 1,0,0,0,0,3001,0',
    b'',
    jis('了解です。') + kana('ﾃｽﾄ'),
    b'',
    jis('①番の資料は') + kana('ｱﾘﾏｽ'),
    b'',
    jis('ｉＰｈｏｎｅから送信'),
    b'.',
])
postfix = message([
    b'Return-Path: <jiro@example.org>',
    b'Delivery-Date: Wed, 08 Jul 2009 05:47:45 +0000',
    b'Date: Tue,  7 Jul 2009 22:47:39 -0700',
    b'DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.org;',
    b'\ts=default; t=1247032059; bh=frcCV1k9oG9oKj3dpUqdJg1PxRT2RSN/XKdLCPjaYaY=;',
    b'\th=Date: From: To: Subject: MIME-Version: Content-Type;',
    b'\tb=Rn3tJrKqZ2pGmNiK8xQ0wq4uVWbEsYQx1cTzKLuHpq0=',
    b'Delivery-Date: 8 Jul 2009 05:47:45 +0000',
    b'From: Jiro <jiro@example.org>',
    b'To: taro@example.com',
    b'Subject: Release notes',
    b'Message-ID: <3002@example.org>',
    b'MIME-Version: 1.0',
    b'Content-Type: text/plain; charset=us-ascii',
    b'X-Becky-Status: 1,0,0,0,0,3002,0',
    b'',
    b'Hi Taro,',
    b'',
    b'the notes are below.',
    b'',
    b'.',
])
multipart = message([
    b'Date:\t13 Jun 2021 10:00:00 +0900',
    b'From: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <yamada@example.co.jp>',
    b'To: taro@example.com',
    b'Subject: =?ISO-2022-JP?B?GyRCO3FOQRsoQg==?=',
    b'Message-ID: <3003@example.co.jp>',
    b'MIME-Version: 1.0',
    b'Content-Type: multipart/mixed;\tboundary="==_mimepart_3003"',
    b'X-Becky-Status: 1,0,0,0,0,3003,0',
    b'',
    b'This is a multi-part message in MIME format.',
    b'',
    b'--==_mimepart_3003',
    b'Content-Type: text/plain; charset=ISO-2022-JP',
    b'Content-Transfer-Encoding: 7bit',
    b'',
    jis('資料をお送りします。'),
    b'',
    b'--==_mimepart_3003',
    b'Content-Type: application/pdf; name="a.pdf"',
    b'Content-Transfer-Encoding: base64',
    b'',
    b'JVBERi0xLjQKJcfsj6IK',
    b'--==_mimepart_3003--',
    b'.',
])
outlook = message([
    b'From: =?iso-2022-jp?B?GyRCOGVGIxsoQg==?= <kou@example.co.jp>',
    b'To: <taro@example.com>',
    b'Subject: =?iso-2022-jp?B?GyRCTyJNbTt2OWAbKEI=?=',
    b'Date: Mon, 14 Jun 2021 08:30:00 +0900',
    b'Message-ID: <000001d76093$3004$@example.co.jp>',
    b'MIME-Version: 1.0',
    b'Content-Type: text/plain;',
    b'\tcharset="iso-2022-jp"',
    b'Content-Transfer-Encoding: 7bit',
    b'X-Mailer: Microsoft Outlook 16.0',
    b'X-Becky-Status: 1,0,0,0,0,3004,0',
    b'',
    b'Dear Taro,',
    b'',
    b'Thank you.',
    b'',
    b'.',
])


def index_line(key, subject, sender, recipients, message_id, body_charset):
    fields = [b'0'] * 20
    fields[1], fields[2], fields[3], fields[4], fields[5], fields[6] = key, b'00001', subject, sender, recipients, message_id
    fields[16], fields[19] = body_charset, b''
    return b'\x01'.join(fields) + CRLF


os.makedirs('RealMail', exist_ok=True)
with open('RealMail/00001.bmf', 'wb') as out:
    out.write(iphone + postfix + multipart + outlook)
with open('RealMail/Folder.idx', 'wb') as out:
    out.write(index_line(b'3001', jis('了解') + b' ' + kana('ｶﾀｶﾅ'), b'Hanako <hanako@example.jp>', b'taro@example.com',
                         b'<3001@example.jp>', b'iso-2022-jp'))
    out.write(index_line(b'3002', b'Release notes', b'Jiro <jiro@example.org>', b'taro@example.com', b'<3002@example.org>',
                         b'us-ascii'))
    out.write(index_line(b'3003', jis('資料'), jis('山田') + b' <yamada@example.co.jp>', b'taro@example.com',
                         b'<3003@example.co.jp>', b'iso-2022-jp'))
    # The index names no charset: the one folded onto a continuation line serves the fields.
    out.write(index_line(b'3004', jis('連絡事項'), jis('後藤') + b' <kou@example.co.jp>', b'taro@example.com',
                         b'<000001d76093$3004$@example.co.jp>', b''))
