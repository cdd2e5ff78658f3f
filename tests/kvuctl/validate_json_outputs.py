#!/usr/bin/env python3
"""Validates every JSON text the kvuctl suites collected against the shipped schema.

Usage: validate_json_outputs.py SCHEMA FOLDER

FOLDER holds what the harness saved: each --json run's standard output (*.json: one document,
or watch write's JSON lines) and each --report file (*.jsonl). Exit 0 when all are valid, 1 when
one is not or nothing was collected, 77 (skipped) when python3-jsonschema is missing, unless
CI=true, where a missing validator fails.
"""
import json
import os
import pathlib
import sys


def texts_of(path):
    """The JSON texts in a file: the whole of it, or else one per non-empty line."""
    raw = path.read_text(encoding="utf-8")
    if path.suffix == ".json":
        try:
            return [json.loads(raw)]
        except json.JSONDecodeError:
            pass
    lines = [line for line in raw.splitlines() if line.strip()]
    if not lines:
        raise ValueError("no JSON text at all")
    return [json.loads(line) for line in lines]


def main():
    schema_path, folder = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    try:
        import jsonschema
    except ImportError:
        print("python3-jsonschema is not installed (scripts/deps.sh test installs it)")
        return 1 if os.environ.get("CI") == "true" else 77
    schema = json.loads(schema_path.read_text(encoding="utf-8"))
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    files = sorted(p for p in folder.glob("*") if p.suffix in (".json", ".jsonl")) \
        if folder.is_dir() else []
    if not files:
        print(f"{folder}: no JSON outputs collected; run kvuctl_tests first")
        return 1
    bad = 0
    count = 0
    for path in files:
        try:
            texts = texts_of(path)
        except (ValueError, json.JSONDecodeError) as error:
            print(f"{path.name}: not JSON: {error}")
            bad += 1
            continue
        for number, text in enumerate(texts, 1):
            count += 1
            errors = sorted(validator.iter_errors(text), key=lambda e: list(e.path))
            if errors:
                bad += 1
                best = jsonschema.exceptions.best_match(errors)
                where = "/".join(str(p) for p in best.absolute_path)
                print(f"{path.name} #{number}: {best.message} at /{where}")
    print(f"{count} JSON texts in {len(files)} files checked, {bad} invalid")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
