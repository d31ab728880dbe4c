#!/usr/bin/env python3
"""The firewall files the package installs: the firewalld service against firewalld's
service format, the ufw application profile against ufw's profile format, and both
opening the same ports, among them the program's default UDP port."""
import configparser
import re
import sys
import xml.etree.ElementTree as ET

PROTOCOLS = {"tcp", "udp", "sctp", "dccp"}
# The children a firewalld service may have, and the attributes each takes.
SERVICE_CHILDREN = {
    "short": set(), "description": set(), "port": {"port", "protocol"},
    "protocol": {"value"}, "source-port": {"port", "protocol"}, "module": {"name"},
    "destination": {"ipv4", "ipv6"}, "include": {"service"}, "helper": {"name"},
}


def port_range(text, what):
    parts = re.split(r"[-:]", text)
    if not 1 <= len(parts) <= 2 or not all(p.isdigit() for p in parts):
        raise AssertionError("%s: '%s' is not a port or a range" % (what, text))
    nums = [int(p) for p in parts]
    if not all(1 <= n <= 65535 for n in nums) or nums != sorted(nums):
        raise AssertionError("%s: '%s' is out of 1-65535 or backwards" % (what, text))
    return (nums[0], nums[-1])


def firewalld_ports(path):
    root = ET.parse(path).getroot()
    if root.tag != "service" or set(root.attrib) - {"version"}:
        raise AssertionError("%s: the root must be <service> (with at most a version)" % path)
    seen = {}
    for child in root:
        if child.tag not in SERVICE_CHILDREN:
            raise AssertionError("%s: <%s> is not part of a service" % (path, child.tag))
        extra = set(child.attrib) - SERVICE_CHILDREN[child.tag]
        if extra:
            raise AssertionError("%s: <%s> has unknown attributes %s" % (path, child.tag, extra))
        seen[child.tag] = seen.get(child.tag, 0) + 1
    for tag in ("short", "description"):
        if seen.get(tag) != 1 or not (root.findtext(tag) or "").strip():
            raise AssertionError("%s: needs exactly one non-empty <%s>" % (path, tag))
    ports = set()
    for p in root.findall("port"):
        if p.get("protocol") not in PROTOCOLS:
            raise AssertionError("%s: protocol '%s'" % (path, p.get("protocol")))
        ports.add((port_range(p.get("port", ""), path), p.get("protocol")))
    return ports


def ufw_ports(path, name):
    parser = configparser.RawConfigParser()
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    if parser.sections() != [name]:
        raise AssertionError("%s: one profile named '%s' expected, found %s"
                             % (path, name, parser.sections()))
    keys = set(parser[name])
    if keys != {"title", "description", "ports"}:
        raise AssertionError("%s: keys %s, want title, description, ports" % (path, keys))
    for key in ("title", "description"):
        if not parser[name][key].strip():
            raise AssertionError("%s: empty %s" % (path, key))
    ports = set()
    # ufw's syntax: entries joined by '|', each PORTS/PROTOCOL, PORTS a comma list of
    # ports and ranges (a:b).
    for entry in parser[name]["ports"].split("|"):
        m = re.fullmatch(r"([0-9:,]+)/(tcp|udp)", entry.strip())
        if not m:
            raise AssertionError("%s: '%s' is not PORTS/tcp or PORTS/udp" % (path, entry))
        for item in m.group(1).split(","):
            if "-" in item:
                raise AssertionError("%s: ufw writes ranges with ':'" % path)
            ports.add((port_range(item, path), m.group(2)))
    return ports


def main(firewalld, ufw, settings_source):
    with open(settings_source, encoding="utf-8") as f:
        m = re.search(r"udpPort\s*=\s*(\d+)", f.read())
    if not m:
        raise AssertionError("no default udpPort in %s" % settings_source)
    default = ((int(m.group(1)), int(m.group(1))), "udp")
    a = firewalld_ports(firewalld)
    b = ufw_ports(ufw, "zovi-chat")
    if a != b:
        raise AssertionError("firewalld opens %s, ufw %s" % (sorted(a), sorted(b)))
    if default not in a:
        raise AssertionError("neither opens the default UDP port %d" % default[0][0])
    print("check_firewall: both open %s" % sorted(a))
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
