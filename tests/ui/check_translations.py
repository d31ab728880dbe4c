#!/usr/bin/env python3
"""Every text of every shipped translation is translated, with the same placeholders as its
source: an entry left open shows English in the middle of the language, a lost %1 drops a
name."""
import re
import sys
import xml.etree.ElementTree as ET

bad = []
for path in sys.argv[1:]:
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            tr = message.find("translation")
            text = (tr.text or "") if tr is not None else ""
            # A text with a count has one form per plural of the language, each whole.
            forms = [f.text or "" for f in tr.iter("numerusform")] if tr is not None else []
            if forms:
                text = "" if not all(forms) else forms[0]
                wrong = [f for f in forms if sorted(re.findall(r"%\d", source))
                         != sorted(re.findall(r"%\d", f))]
                if text and wrong:
                    bad.append("%s: %s: placeholders differ: %r -> %r" % (path, name, source, wrong[0]))
                    continue
            if tr is None or tr.get("type") in ("unfinished", "vanished", "obsolete") or not text:
                bad.append("%s: %s: not translated: %r" % (path, name, source))
            elif sorted(re.findall(r"%\d", source)) != sorted(re.findall(r"%\d", text)):
                bad.append("%s: %s: placeholders differ: %r -> %r" % (path, name, source, text))
for b in bad:
    print(b)
sys.exit(1 if bad else 0)
