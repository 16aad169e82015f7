#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Records the seed corpora from real phonesim sessions.

    fuzz/record_seeds.py BUILD_DIR

Runs phonesim (phone and standard style, large and small packets), talks
to it as Telefilo does and writes what each side said as seeds into
fuzz/corpus/<target>/."""
import os, select, subprocess, sys, tempfile, time, tty

here = os.path.dirname(os.path.abspath(__file__))
build = sys.argv[1]
phonesim = os.path.join(build, "tools/phonesim/phonesim")
corpus = os.path.join(here, "corpus")

CONNECT = bytes([0x80, 0, 26, 0x12, 0, 0x20, 0, 0x46, 0, 19, 0xF9, 0xEC, 0x7B, 0xC4, 0x95,
                 0x3C, 0x11, 0xD2, 0x98, 0x4E, 0x52, 0x54, 0x00, 0xDC, 0x9E, 0x09])
DISCONNECT = bytes([0x81, 0, 8, 0xCB, 0, 0, 0, 0])
LISTING = bytes([0x83, 0, 38, 0xCB, 0, 0, 0, 0, 1, 0, 5, 0, 0, 0x42, 0, 25]) + \
    b"x-obex/folder-listing\0"
CONTINUE = bytes([0x83, 0, 3])
ABORT = bytes([0xFF, 0, 3])
# The ABORT that comes before the AT dialogue: its Connection ID reads "ATZ" CR.
PROBE = bytes([0xFF, 0, 8, 0xCB]) + b"ATZ\r"
# The AT commands of each maker's way into OBEX mode, after the dialogue.
MAKER_COMMANDS = {
    "sonyericsson": [b"AT+CGMI", b"AT*EOBEX"],
    "siemens": [b"AT+CGMI", b"AT^SQWE?", b"AT^SQWE=3"],
    "other": [b"AT+CGMI", b"AT+CPROT=?", b"AT+CPROT=0"],
}


def name_header(name):
    data = name.encode("utf-16-be") + b"\0\0"
    return bytes([1]) + (len(data) + 3).to_bytes(2, "big") + data


def packet(op, body):
    return bytes([op]) + (len(body) + 3).to_bytes(2, "big") + body


def file_get(name):
    return packet(0x83, bytes([0xCB, 0, 0, 0, 0]) + name_header(name))


def setpath(name):
    return packet(0x85, bytes([2, 0, 0xCB, 0, 0, 0, 0]) + name_header(name))


def put(name, data, final):
    head = bytes([0xCB, 0, 0, 0, 0]) + name_header(name) if name else b""
    body = bytes([0x49 if final else 0x48]) + (len(data) + 3).to_bytes(2, "big") + data
    return packet(0x82 if final else 0x02, head + body)


class Phone:
    def __init__(self, root, *options):
        self.proc = subprocess.Popen([phonesim, "--root", root, *options],
                                     stdout=subprocess.PIPE, text=True)
        self.path = self.proc.stdout.readline().strip()
        self.fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)

    def ask(self, data, quiet=0.08):
        os.write(self.fd, data)
        got = b""
        while True:
            ready, _, _ = select.select([self.fd], [], [], quiet)
            if not ready:
                return got
            got += os.read(self.fd, 65536)

    def close(self):
        os.close(self.fd)
        self.proc.terminate()
        self.proc.wait()


def write(target, name, data):
    folder = os.path.join(corpus, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def session(root, label, *options):
    phone = Phone(root, *options)
    at = phone.ask(PROBE)
    for command in (b"ATZ\r\n", b"AT+GMM\r\n", b"AT+MODE=22\r\n"):
        at += phone.ask(command)
    requests = [CONNECT]
    connect = phone.ask(CONNECT)
    write("fuzz_at_dialogue", f"{label}-dialogue", at + connect)
    write("fuzz_engine", f"{label}-connect", b"\x00" + connect)

    listing = b""
    answer = phone.ask(LISTING)
    requests.append(LISTING)
    while answer[:1] == b"\x90":
        listing += answer
        answer = phone.ask(CONTINUE)
        requests.append(CONTINUE)
    listing += answer
    write("fuzz_engine", f"{label}-listing", b"\x01" + listing)
    write("fuzz_engine", f"{label}-listing-cancelled", b"\x81" + listing[:64])
    # The listing's text alone, as the engine joins it.
    text, at_ = b"", 0
    while at_ + 6 <= len(listing):
        length = int.from_bytes(listing[at_ + 1:at_ + 3], "big")
        body = listing[at_ + 3:at_ + length]
        if body[:1] in (b"\x48", b"\x49"):
            text += body[3:]
        at_ += max(length, 3)
    write("fuzz_listing", f"{label}-listing", b"\x00" + text)
    write("fuzz_listing", f"{label}-listing-in-packets", b"\x21" + text)

    get = b""
    answer = phone.ask(file_get("photo.jpg"))
    requests.append(file_get("photo.jpg"))
    while answer[:1] == b"\x90":
        get += answer
        answer = phone.ask(CONTINUE)
        requests.append(CONTINUE)
    get += answer
    write("fuzz_engine", f"{label}-file-get", b"\x02" + get)

    first, last = put("up.txt", b"abcd", False), put(None, b"efgh", True)
    write("fuzz_engine", f"{label}-put", b"\x03" + phone.ask(first) + phone.ask(last))
    requests += [first, last]
    write("fuzz_engine", f"{label}-setpath", b"\x04" + phone.ask(setpath("Pictures")) +
          phone.ask(setpath("Missing")))
    requests += [setpath("Pictures"), setpath("Missing"), ABORT]
    phone.ask(ABORT)
    write("fuzz_engine", f"{label}-disconnect", b"\x06" + phone.ask(DISCONNECT))
    requests.append(DISCONNECT)
    write("fuzz_phonesim_request", f"{label}-session", b"".join(requests))
    phone.close()


def maker_dialogue(root, maker):
    """The dialogue with another maker's phone, up to the CONNECT's answer."""
    phone = Phone(root, "--maker", maker)
    at = phone.ask(PROBE)
    for command in [b"ATZ", b"AT+GMM", b"AT+MODE=22"] + MAKER_COMMANDS[maker]:
        at += phone.ask(command + b"\r\n")
    write("fuzz_at_dialogue", f"{maker}-dialogue", at + phone.ask(CONNECT))
    phone.close()


def left_in_obex_mode(root):
    """A phone still in OBEX mode: the probe, DISCONNECT, the probe again."""
    phone = Phone(root, "--obex-mode", "--maker", "siemens")
    stream = phone.ask(PROBE) + phone.ask(DISCONNECT) + phone.ask(PROBE) + phone.ask(CONNECT)
    write("fuzz_at_dialogue", "left-in-obex-mode", stream)
    phone.close()


def main():
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "Pictures", "2005"))
        os.makedirs(os.path.join(root, "Ring tones"))
        with open(os.path.join(root, "photo.jpg"), "wb") as f:
            f.write(bytes(range(256)) * 3)
        with open(os.path.join(root, "Tom & Jerry's.mp3"), "wb") as f:
            f.write(b"mp3")
        session(root, "phone")
        session(root, "phone-small", "--max-packet", "100", "--model", '+GMM: "MODEL=V600"')
        session(root, "standard", "--standard", "--max-packet", "333")
        for maker in MAKER_COMMANDS:
            maker_dialogue(root, maker)
        left_in_obex_mode(root)
    # Shapes no phonesim session shows: a raw "&", stray bytes, an echo.
    write("fuzz_listing", "raw-ampersand",
          b"\x00<folder-listing><parent-folder/><file name=\"R&B\" size=\"1\"\r\ntype=\"x\" "
          b"modified=\"20050315T134501\"/><folder name=\"<a>\" size=\"0\"/></folder-listing>")
    write("fuzz_at_dialogue", "echo",
          b"OK\r\nATZ\r\r\nOK\r\nAT+GMM\r\r\n+GMM: \"MODEL=E398\"\r\nOK\r\nAT+MODE=22\r\r\nOK\r\n"
          b"\xa0\x00\x03")
    write("fuzz_engine", "noise-then-answer", b"\x04" + b"\x55" * 40 + b"\xd0\xa0\x00\x03")
    write("fuzz_engine", "empty-continues", b"\x01" + b"\x90\x00\x06\x48\x00\x03" * 30)


main()
