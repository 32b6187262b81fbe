#!/usr/bin/env python3
"""Checks the plug-in's LV2 description as a host sees it, through lilv's lv2info.

Usage: lv2_info_check.py BUNDLE_DIR [--uri URI] [--spec-path DIR]...

BUNDLE_DIR is the .lv2 bundle or a folder holding it. lilv names a plug-in's class only when the LV2
core vocabulary bundle is on LV2_PATH; --spec-path adds folders holding it (the LV2 SDK that
comes with the framework has one). Checks: the class is an instrument, and the ports are exactly two
audio outputs, one atom input that takes MIDI, no audio input and no MIDI output.
Prints one summary line; exits 0 when every check passed.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

LV2 = "http://lv2plug.in/ns/lv2core#"
ATOM = "http://lv2plug.in/ns/ext/atom#"
MIDI_EVENT = "http://lv2plug.in/ns/ext/midi#MidiEvent"
RDF_TYPE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"
DEFAULT_URI = "https://kelvarine-dsp.invalid/plugins/tavik-sampler"


class TurtleError(Exception):
    pass


class Turtle:
    """Reads the subset of Turtle that lilv writes: prefixes, IRIs, prefixed names, literals, nested
    blank nodes and the ';' and ',' abbreviations. Blank nodes become dicts of predicate -> objects."""

    TOKEN = re.compile(r'<[^>]*>|"(?:[^"\\]|\\.)*"(?:\^\^\S+|@[A-Za-z-]+)?|[\[\],;]|\.(?=\s|$)|[^\s\[\],;]+')

    def __init__(self, text):
        self.prefixes = {}
        body = []
        for line in text.splitlines():
            m = re.match(r"\s*@prefix\s+([\w-]*):\s*<([^>]*)>\s*\.\s*$", line)
            if m:
                self.prefixes[m.group(1)] = m.group(2)
            else:
                body.append(line)
        self.tokens = self.TOKEN.findall("\n".join(body))
        self.pos = 0
        self.subjects = {}
        while self.pos < len(self.tokens):
            subject = self.term()
            key = subject if isinstance(subject, str) else id(subject)
            self.merge(self.subjects.setdefault(key, {}), self.predicate_objects("."))
            self.expect(".")

    def next(self):
        if self.pos >= len(self.tokens):
            raise TurtleError("unexpected end of input")
        self.pos += 1
        return self.tokens[self.pos - 1]

    def peek(self):
        return self.tokens[self.pos] if self.pos < len(self.tokens) else None

    def expect(self, token):
        got = self.next()
        if got != token:
            raise TurtleError(f"expected {token!r}, found {got!r}")

    def iri(self, token):
        if token.startswith("<"):
            return token[1:-1]
        if token == "a":
            return RDF_TYPE
        prefix, sep, local = token.partition(":")
        if sep and prefix in self.prefixes:
            return self.prefixes[prefix] + local
        return token  # a literal: numbers and booleans stay as written

    def term(self):
        token = self.next()
        if token == "[":
            node = self.predicate_objects("]")
            self.expect("]")
            return node
        return self.iri(token)

    def predicate_objects(self, end):
        node = {}
        while self.peek() not in (end, None):
            predicate = self.iri(self.next())
            objects = node.setdefault(predicate, [])
            objects.append(self.term())
            while self.peek() == ",":
                self.next()
                objects.append(self.term())
            if self.peek() == ";":
                self.next()
        return node

    @staticmethod
    def merge(into, node):
        for key, values in node.items():
            into.setdefault(key, []).extend(values)


def link_bundles(source, into):
    source = os.path.abspath(source)
    bundles = [source] if os.path.isfile(os.path.join(source, "manifest.ttl")) else [
        os.path.join(source, d) for d in sorted(os.listdir(source))
        if d.endswith(".lv2") and os.path.isfile(os.path.join(source, d, "manifest.ttl"))]
    for bundle in bundles:
        os.symlink(os.path.realpath(bundle), os.path.join(into, os.path.basename(bundle)))
    return len(bundles)


def run_lv2info(args, env):
    result = subprocess.run(["lv2info"] + args, env=env, capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise RuntimeError(f"lv2info {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bundle")
    parser.add_argument("--uri", default=DEFAULT_URI)
    parser.add_argument("--spec-path", action="append", default=[])
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="lv2-info-check.") as work:
        os.mkdir(os.path.join(work, "lv2"))
        if link_bundles(args.bundle, os.path.join(work, "lv2")) == 0:
            print(f"lv2-info: FAIL: no LV2 bundle at {args.bundle}")
            return 1
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=work,
                   LV2_PATH=os.pathsep.join([os.path.join(work, "lv2")] + args.spec_path))
        env.pop("DISPLAY", None)
        try:
            listed = run_lv2info([args.uri], env)
            description_file = os.path.join(work, "description.ttl")
            run_lv2info(["-p", description_file, args.uri], env)
            with open(description_file) as f:
                description = Turtle(f.read())
        except (RuntimeError, subprocess.TimeoutExpired, OSError, TurtleError) as e:
            print(f"lv2-info: FAIL: {e}")
            return 1

    failures = []
    class_name = (re.search(r"^\s*Class:\s*(.+?)\s*$", listed, re.M) or [None, "?"])[1]
    if class_name != "Instrument Plugin":
        failures.append(f"lv2info names the class {class_name!r}, expected 'Instrument Plugin'"
                        + (" (is the LV2 core vocabulary on --spec-path?)" if class_name == "Plugin" else ""))

    plugin = description.subjects.get(args.uri, {})
    if LV2 + "InstrumentPlugin" not in plugin.get(RDF_TYPE, []):
        failures.append("the description does not declare lv2:InstrumentPlugin")

    counts = {"audio-out": 0, "audio-in": 0, "midi-in": 0, "midi-out": 0, "atom-other": 0, "control": 0}
    ports = plugin.get(LV2 + "port", [])
    for port in ports:
        types = set(port.get(RDF_TYPE, []))
        direction = "in" if LV2 + "InputPort" in types else "out"
        if LV2 + "AudioPort" in types:
            counts["audio-" + direction] += 1
        elif ATOM + "AtomPort" in types:
            counts["midi-" + direction if MIDI_EVENT in port.get(ATOM + "supports", []) else "atom-other"] += 1
        elif LV2 + "ControlPort" in types:
            counts["control"] += 1
    listed_ports = len(re.findall(r"^\s*Port \d+:", listed, re.M))
    if listed_ports != len(ports):
        failures.append(f"lv2info lists {listed_ports} ports, the description {len(ports)}")
    for key, expected in (("audio-out", 2), ("audio-in", 0), ("midi-in", 1), ("midi-out", 0)):
        if counts[key] != expected:
            failures.append(f"{counts[key]} {key} ports, expected {expected}")

    summary = " ".join(f"{k}={v}" for k, v in counts.items())
    if failures:
        print(f"lv2-info: FAIL: {'; '.join(failures)} [class={class_name!r} {summary}]")
        return 1
    print(f"lv2-info: PASS uri={args.uri} class={class_name!r} {summary}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
