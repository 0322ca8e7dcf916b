#!/usr/bin/env python3
"""Writes the small committed seeds of the fuzz targets that read link frames,
MS/TP lines, settings files and web replies (the decoder and packet-processing
seeds are hand-made files). Run from anywhere: python3 fuzz/seeds/make_seeds.py"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

OWN_IP = bytes([198, 51, 100, 1])
DEVICE_IP = bytes([198, 51, 100, 2])
OWN_MAC = bytes([2, 0, 0, 0, 0, 1])
DEVICE_MAC = bytes([2, 0, 0, 0, 0, 2])
PORT = 47808


def npdus():
    """The NPDUs of the packet-processing seeds (their first octet is a mode)."""
    folder = os.path.join(HERE, "fuzz_process_packet")
    return {name: open(os.path.join(folder, name), "rb").read()[1:]
            for name in sorted(os.listdir(folder))}


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def ip_checksum(header):
    total = sum(struct.unpack("!%dH" % (len(header) // 2), header))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def bacnet_ip_frame(npdu, broadcast=False):
    bvlc = bytes([0x81, 0x0B if broadcast else 0x0A]) + struct.pack("!H", 4 + len(npdu)) + npdu
    udp = struct.pack("!HHHH", PORT, PORT, 8 + len(bvlc), 0) + bvlc
    dst_ip = bytes([255] * 4) if broadcast else OWN_IP
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 1, 0, 64, 17, 0, DEVICE_IP,
                         dst_ip)
    header = header[:10] + struct.pack("!H", ip_checksum(header)) + header[12:]
    dst_mac = bytes([0xFF] * 6) if broadcast else OWN_MAC
    return dst_mac + DEVICE_MAC + b"\x08\x00" + header + udp


def ethernet_frame(npdu, broadcast=False):
    llc = b"\x82\x82\x03" + npdu
    dst_mac = bytes([0xFF] * 6) if broadcast else OWN_MAC
    frame = dst_mac + DEVICE_MAC + struct.pack("!H", len(llc)) + llc
    return frame + bytes(max(0, 60 - len(frame)))


def crc8(data):
    crc = 0xFF
    for octet in data:
        value = crc ^ octet
        value ^= (value << 1) ^ (value << 2) ^ (value << 3) ^ (value << 4) ^ (value << 5) ^ \
            (value << 6) ^ (value << 7)
        crc = (value & 0xFE) ^ ((value >> 8) & 1)
    return ~crc & 0xFF


def crc16(data):
    crc = 0xFFFF
    for octet in data:
        low = (crc & 0xFF) ^ octet
        crc = ((crc >> 8) ^ (low << 8) ^ (low << 3) ^ (low << 12) ^ (low >> 4) ^ (low & 0x0F) ^
               ((low & 0x0F) << 7)) & 0xFFFF
    return ~crc & 0xFFFF


def mstp_frame(frame_type, destination, source, data=b""):
    header = bytes([frame_type, destination, source]) + struct.pack("!H", len(data))
    frame = b"\x55\xFF" + header + bytes([crc8(header)])
    if data:
        frame += data + struct.pack("<H", crc16(data))
    return frame


def main():
    packets = npdus()
    # Captured frames: a mode octet (0: both links, no extra length on the wire).
    for name, npdu in packets.items():
        write("fuzz_receive_poll", "ip_" + name, b"\x00" + bacnet_ip_frame(npdu))
        write("fuzz_receive_poll", "eth_" + name, b"\x00" + ethernet_frame(npdu))
        write("fuzz_link_frames", "ip_" + name, b"\x03" + bacnet_ip_frame(npdu))
        write("fuzz_link_frames", "eth_" + name, b"\x03" + ethernet_frame(npdu))
    write("fuzz_receive_poll", "ip_broadcast_iam", b"\x00" + bacnet_ip_frame(packets["iam"], True))
    write("fuzz_link_frames", "eth_broadcast_iam", b"\x03" + ethernet_frame(packets["iam"], True))

    # MS/TP lines for station 3: a mode octet, then frames with valid CRCs.
    lines = {
        "token": mstp_frame(0, 3, 5),
        "poll_for_master": mstp_frame(1, 3, 5),
        "reply_to_poll": mstp_frame(2, 3, 5),
        "data_expecting_reply": mstp_frame(5, 3, 5, packets["rp_count"]),
        "data_not_expecting_reply": mstp_frame(6, 3, 5, packets["rpm"]),
        "broadcast_iam": mstp_frame(6, 255, 5, packets["iam"]),
        "other_station": mstp_frame(6, 7, 5, packets["iam"]) + mstp_frame(0, 3, 5),
        "bad_header_crc": mstp_frame(0, 3, 5)[:-1] + b"\x00" + mstp_frame(1, 3, 5),
        "token_round": mstp_frame(1, 3, 5) + mstp_frame(0, 3, 5) + mstp_frame(5, 3, 5,
                                                                           packets["abort4"]),
    }
    for name, line in lines.items():
        write("fuzz_mstp_receive", name, b"\x00" + line)

    # Settings files.
    settings = {
        "defaults": "[Ostrel]\r\nDebug=1\r\nbacnet_port=47808\r\ncsSelectedDeviceName=NULL\r\n"
                    "MSTP_mac_address=7F\r\niPollDelay=100\r\nMSTP_Nmax_master=127\r\n\r\n",
        "flags": "[ostrel]\nEnabledPropertyTypes_085=1\nLockingFYIMessageBox_284=1\n"
                 "LOCKINGFYIMESSAGEBOX_999=1\n",
        "older_keys": "[Ostrel]\r\nlCheckForResponceTime=500\r\nlRefershDeviceTreeTime=9\r\n"
                      "GeneralSettingsRefresh_bRefreshDevies=0\r\n",
        "odd_lines": ";header\r\n#c\r\nx[y]=1\r\n[a]b]\r\n[abc\r\nkey=a;b\r\na;b=c\r\n"
                     " bacnet_port = 1\r\n[Ostrel]\r\nbacnet_port=4294967297\r\n[Ostrel]\r\n",
        "out_of_range": "[Ostrel]\r\nbacnet_port=0\r\niPollDelay=2147483647\r\niWritePriorty=17\r\n",
    }
    for name, text in settings.items():
        write("fuzz_ini_document", name, text.encode())
        write("fuzz_settings_save", name, text.encode())

    for name, text in {"pass": "PASS", "update": "<html>Update</html>", "fail": "FAIL\r\n",
                       "other": "404 Not Found"}.items():
        write("fuzz_web_reply", name, text.encode())


if __name__ == "__main__":
    main()
