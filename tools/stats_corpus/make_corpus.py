#!/usr/bin/env python3
"""Writes the seed corpora of the statistics reply fuzzers (tests/fixtures/stats/*_corpus):
replies of the statistics server in the tagged binary format, update information texts in
GB18030, and splash archives as keyed archives (and the plain property lists of earlier builds).
Deterministic; run from anywhere."""
import os
import plistlib
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "stats")


def head(tag, kind):
    return bytes([(tag << 4) | kind]) if tag < 15 else bytes([0xF0 | kind, tag])


def integer(tag, value):
    if value == 0:
        return head(tag, 12)
    for kind, fmt, low, high in ((0, ">b", -128, 127), (1, ">h", -32768, 32767), (2, ">i", -2**31, 2**31 - 1)):
        if low <= value <= high:
            return head(tag, kind) + struct.pack(fmt, value)
    return head(tag, 3) + struct.pack(">q", value)


def string(tag, text):
    data = text.encode("utf-8") if isinstance(text, str) else text
    if len(data) < 256:
        return head(tag, 6) + bytes([len(data)]) + data
    return head(tag, 7) + struct.pack(">I", len(data)) + data


def blob(tag, data):
    return head(tag, 13) + head(0, 0) + integer(0, len(data)) + data


def record(tag, fields):
    return head(tag, 10) + fields + head(0, 11)


def listing(tag, elements):
    return head(tag, 9) + integer(0, len(elements)) + b"".join(elements)


def package(protocol, command, body):
    reply_head = integer(0, 1386000000) + record(1, integer(0, 0) + string(1, "") + integer(2, 0))
    return (integer(0, 0) + integer(1, protocol) + string(2, command) + integer(3, 0) + integer(4, 0) +
            string(5, "") + string(6, "0") + blob(7, reply_head) + blob(8, body) + listing(9, []))


def splash(url, start, end):
    return record(0, string(0, url) + integer(1, start) + integer(2, end) + blob(3, b""))


def conf(name, result, update, version, compressed, data):
    return record(0, string(0, name) + integer(1, result) + integer(2, update) + integer(3, version) +
                  integer(4, compressed) + blob(5, data))


def write(folder, name, data):
    path = os.path.join(ROOT, folder + "_corpus")
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as out:
        out.write(data)


accepted = integer(0, 0) + integer(1, 1) + integer(2, 1) + listing(3, [
    splash("http://127.0.0.1:8620/splash/spring.png", 2013121308, 2013121310),
    splash("http://127.0.0.1:8620/splash/winter.png", 2013121400, 2013122000)]) + integer(4, 7)
write("user_action_reply", "accepted", package(9, "CMD_USER_ACTION", accepted))
write("user_action_reply", "no_splash", package(9, "CMD_USER_ACTION", integer(0, 0) + integer(1, 0) + integer(2, 0)))
write("user_action_reply", "refused", package(9, "CMD_USER_ACTION", integer(0, 3) + integer(1, 1) + integer(2, 0)))
write("user_action_reply", "other_protocol", package(8, "CMD_USER_ACTION", accepted))
write("user_action_reply", "short", package(9, "CMD_USER_ACTION", accepted)[:40])

soft = '{"upgrade":1,"version":"4.4","name":"地图","feature":["一"]}'.encode("gb18030")
answered = integer(0, 0) + listing(1, [
    conf("circum_category", 0, 1, 3, 0, b""), conf("street_view", 0, 0, 0, 0, b""),
    conf("city_data_ver", 0, 1, 8, 1, zlib.compress(zlib.compress(b'{"updateData":[]}'))),
    conf("soft_ver", 0, 1, 11, 0, soft)])
write("conf_check_reply", "accepted", package(8, "CMD_ConfCheck", answered))
write("conf_check_reply", "refused", package(8, "CMD_ConfCheck", integer(0, 1)))
write("conf_check_reply", "empty_body", package(8, "CMD_ConfCheck", b""))
write("conf_check_reply", "garbled", bytes(b ^ 0x5A for b in package(8, "CMD_ConfCheck", answered)))

write("update_information", "newer", soft)
write("update_information", "unquoted", b'{upgrade:1,"version":"4.5"}')
write("update_information", "current", b'{"upgrade":0}')
write("update_information", "bad_bytes", b'{"upgrade":\x81\x20}')
write("update_information", "not_an_object", b'[1,2,3]')

records = [{"startTime": 2013121308, "endTime": 2013121310, "picUrl": "http://127.0.0.1:8620/splash/a.png",
            "isDownLoaded": False},
           {"startTime": 2013121300, "endTime": 2013122000, "picUrl": "http://127.0.0.1:8620/splash/b.png",
            "picPath": "/var/advsplash/pic1", "isDownLoaded": True}]
write("splash_archive", "two_records", plistlib.dumps(records, fmt=plistlib.FMT_BINARY))
write("splash_archive", "wrong_kinds", plistlib.dumps([{"startTime": "x"}], fmt=plistlib.FMT_BINARY))
write("splash_archive", "not_a_list", plistlib.dumps({"a": 1}, fmt=plistlib.FMT_BINARY))
write("splash_archive", "cut_short", plistlib.dumps(records, fmt=plistlib.FMT_BINARY)[:30])


def keyed_archive(records):
    """The list as the keyed archiver writes it: a flat table of objects that UIDs point into."""
    objects = ["$null"]

    def add(value):
        objects.append(value)
        return plistlib.UID(len(objects) - 1)

    array = {"NS.objects": []}
    array_uid = add(array)
    record_class = add({"$classname": "AdvSplashData", "$classes": ["AdvSplashData", "NSObject"]})
    for record in records:
        fields = {"startTime": record["startTime"], "endTime": record["endTime"], "picUrl": add(record["picUrl"]),
                  "picPath": add(record["picPath"]) if "picPath" in record else plistlib.UID(0),
                  "isDownLoaded": record["isDownLoaded"], "$class": record_class}
        array["NS.objects"].append(add(fields))
    array["$class"] = add({"$classname": "NSMutableArray", "$classes": ["NSMutableArray", "NSArray", "NSObject"]})
    top = {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": array_uid}, "$objects": objects}
    return plistlib.dumps(top, fmt=plistlib.FMT_BINARY)


write("splash_archive", "keyed_two_records", keyed_archive(records))
write("splash_archive", "keyed_cut_short", keyed_archive(records)[:60])
