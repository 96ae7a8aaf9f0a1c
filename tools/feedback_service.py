#!/usr/bin/python3
"""A stand-in for the feedback web service, for tests and for trying the program out.

It accepts the three requests the reporter makes (build lookup, create feedback, one upload per
file), keeps the uploads on disk, serves a plain page at each issue's web address and logs every
request it receives. Switches make a step fail, refuse the token, stall, trickle, answer without
end, redirect or wait for the test. Loopback only; Python
standard library only.

    /usr/bin/python3 tools/feedback_service.py --port 0 --port-file PORT --storage DIR

Log: DIR/requests.jsonl, one JSON object per request: seq, method, path, version, headers (name and
value pairs in the order received), body_length, body_sha256, body_received (false when the request
was refused before its body, after "Expect: 100-continue"), continue_sent (the service told the
client to go on) and, for the body, body_file (a file under DIR) or stored_as (an upload). A DIR kept
from an earlier run is added to: the numbers go on from the highest one it holds.

Uploads: DIR/uploads/ISSUE/NAME, NAME being the file name that the create request announced for
that upload (see stored_names), so that a sent file can be opened by its own name; an upload that
was not announced goes to DIR/uploads/ISSUE-unannounced/N.
"""

import argparse
import hashlib
import hmac
import html
import http.server
import json
import os
import re
import secrets
import socketserver
import sys
import threading
import time
import urllib.parse

STEPS = ("lookup", "create", "upload", "page")
CHUNK = 1 << 20

LOOKUP_PATH = re.compile(r"^/profiling/public/namespaces/([^/]+)/builds/([^/]+)$")
CREATE_PATH = re.compile(
    r"^/feedback/public/namespaces/([^/]+)/versions/([^/]+)/builds/([^/]+)/sessions/([^/]+)/feedbacks$")
UPLOAD_PATH = re.compile(r"^/uploads/([0-9a-f]+)/([0-9]+)$")
PAGE_PATH = re.compile(
    r"^/admin/games/([^/]*)/version/([^/]*)/builds/([^/]*)/sessions/([^/]*)/issues/([^/]*)$")


def step_rules(values):
    """--fail upload:2 -> {"upload": {2}}; --fail upload -> {"upload": None} (every request)."""
    rules = {}
    for value in values or []:
        step, _, nth = value.partition(":")
        if step not in STEPS:
            raise SystemExit(f"unknown step: {step}")
        if nth:
            numbers = rules.setdefault(step, set())
            if numbers is not None:
                numbers.add(int(nth))
        else:
            rules[step] = None
    return rules


def stored_names(announced):
    """The file names the uploads of one issue are kept under, one per announced name, in order.

    A name stays a single file name inside the issue's folder: path separators and NUL become "_",
    a name that is empty or only "." or ".." becomes "unnamed", and a long one is cut. A name taken
    by an earlier file of the issue gets " (2)", " (3)"... before its extension.
    """
    names = []
    for name in announced:
        base = re.sub(r"[/\\\x00]", "_", name).encode("utf-8", "replace")[:200].decode("utf-8", "ignore")
        if base in ("", ".", ".."):
            base = "unnamed"
        stem, extension = os.path.splitext(base)
        candidate, copy = base, 1
        while candidate in names:
            copy += 1
            candidate = f"{stem} ({copy}){extension}"
        names.append(candidate)
    return names


def rule_matches(rules, step, nth):
    if step not in rules:
        return False
    numbers = rules[step]
    return numbers is None or nth in numbers


class service_state:
    def __init__(self, args):
        self.args = args
        self.storage = os.path.abspath(args.storage)
        self.secret = secrets.token_bytes(32)
        self.lock = threading.Lock()
        self.counts = {step: 0 for step in STEPS}
        self.issues = {}
        self.fail = step_rules(args.fail)
        self.forbid = step_rules(args.forbid)
        self.stall = step_rules(args.stall)
        self.hold = step_rules(args.hold)
        self.trickle = step_rules(args.trickle)
        self.endless = step_rules(args.endless)
        self.redirects = {}
        for value in args.redirect or []:
            step, _, target = value.partition("=")
            if step not in STEPS or not target:
                raise SystemExit(f"--redirect takes STEP=ADDRESS, not {value}")
            self.redirects[step] = target
        self.answers = {}
        for value in args.answer or []:
            step, _, path = value.partition("=")
            if step not in ("lookup", "create"):
                raise SystemExit(f"--answer takes lookup=FILE or create=FILE, not {value}")
            with open(path, "rb") as answer:
                self.answers[step] = answer.read().decode("utf-8")
        self.stopping = threading.Event()
        self.base = ""
        os.makedirs(os.path.join(self.storage, "bodies"), exist_ok=True)
        os.makedirs(os.path.join(self.storage, "uploads"), exist_ok=True)
        self.seq = self.last_seq()

    def last_seq(self):
        """The highest request number that a storage folder kept from an earlier run holds.

        Numbering goes on from there, so a later request's body never takes an earlier one's file.
        """
        highest = 0
        try:
            with open(os.path.join(self.storage, "requests.jsonl"), encoding="ascii", errors="replace") as log:
                for line in log:
                    try:
                        highest = max(highest, int(json.loads(line)["seq"]))
                    except (ValueError, KeyError, TypeError):
                        continue
        except FileNotFoundError:
            pass
        for name in os.listdir(os.path.join(self.storage, "bodies")):
            if name.isdigit():
                highest = max(highest, int(name))
        return highest

    def next_seq(self):
        with self.lock:
            self.seq += 1
            return self.seq

    def count(self, step):
        with self.lock:
            self.counts[step] += 1
            return self.counts[step]

    def log(self, entry):
        line = json.dumps(entry, ensure_ascii=True) + "\n"
        with self.lock:
            with open(os.path.join(self.storage, "requests.jsonl"), "a", encoding="ascii") as log:
                log.write(line)
                log.flush()

    def signature(self, issue_id, index, expires):
        message = f"{issue_id}/{index}/{expires}".encode("ascii")
        return hmac.new(self.secret, message, hashlib.sha256).hexdigest()

    def upload_url(self, issue_id, index):
        expires = int(time.time()) + 3600
        query = urllib.parse.urlencode(
            {"expires": expires, "signature": self.signature(issue_id, index, expires)})
        return f"{self.base}/uploads/{issue_id}/{index}?{query}"

    def signed(self, issue_id, index, query):
        values = urllib.parse.parse_qs(query)
        try:
            expires = int(values["expires"][0])
            given = values["signature"][0]
        except (KeyError, ValueError, IndexError):
            return False
        if expires < time.time():
            return False
        return hmac.compare_digest(given, self.signature(issue_id, str(index), expires))

    def wait_release(self, step, nth):
        """Holds an answer until the file release-STEP-N appears in the storage folder."""
        marker = os.path.join(self.storage, f"release-{step}-{nth}")
        while not os.path.exists(marker) and not self.stopping.is_set():
            time.sleep(0.005)

    def stall_forever(self):
        self.stopping.wait()


class handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LumivaneFeedbackStandIn/1.0"

    # One request per connection keeps the log and the switches simple.
    def setup(self):
        super().setup()
        self.state = self.server.state
        self.refusal = None
        self.continue_sent = False

    def log_message(self, format, *args):
        if not self.state.args.quiet:
            sys.stderr.write("feedback service: " + (format % args) + "\n")

    # ----- routing --------------------------------------------------------------------------------

    def route(self):
        """The step and its match for this request, or (None, None)."""
        path = urllib.parse.urlsplit(self.path).path
        table = (("GET", "lookup", LOOKUP_PATH), ("POST", "create", CREATE_PATH),
                 ("PUT", "upload", UPLOAD_PATH), ("GET", "page", PAGE_PATH))
        for method, step, pattern in table:
            if self.command == method:
                match = pattern.match(path)
                if match:
                    return step, match
        return None, None

    def authorised(self):
        expected = "Bearer " + self.state.args.token
        given = self.headers.get("Authorization", "")
        return hmac.compare_digest(given.encode("latin-1"), expected.encode("latin-1"))

    def early_refusal(self, step, match):
        """The answer given before the body is read, or None to go on."""
        if step in ("lookup", "create") and not self.authorised():
            return 401, "application/json", json.dumps(
                {"errorCode": 401, "errorMessage": "missing or wrong bearer token"})
        if step == "upload":
            query = urllib.parse.urlsplit(self.path).query
            if not self.state.signed(match.group(1), match.group(2), query):
                return 403, "text/plain", "The upload address is not valid.\n"
        return None

    # ----- Expect: 100-continue -------------------------------------------------------------------

    def handle_expect_100(self):
        step, match = self.route()
        self.step, self.match = step, match
        self.refusal = self.early_refusal(step, match) if step else None
        if self.refusal:
            # Refuse before the body is sent; the client then skips it.
            self.log_request_entry(b"", stored_as=None, received=False)
            self.answer(*self.refusal)
            self.close_connection = True
            return False
        self.continue_sent = True
        return super().handle_expect_100()

    # ----- requests -------------------------------------------------------------------------------

    def do_GET(self):
        self.handle_request()

    def do_POST(self):
        self.handle_request()

    def do_PUT(self):
        self.handle_request()

    def do_DELETE(self):
        self.handle_request()

    def do_PATCH(self):
        self.handle_request()

    def do_HEAD(self):
        self.handle_request()

    def handle_request(self):
        self.close_connection = True
        if not hasattr(self, "step"):
            self.step, self.match = self.route()
        step, match = self.step, self.match
        seq_body = None
        stored_as = None
        if step == "upload" and not self.early_refusal(step, match):
            stored_as, digest, length = self.store_upload(match)
        else:
            body = self.read_body()
            digest, length = hashlib.sha256(body).hexdigest(), len(body)
            seq_body = body
        seq = self.log_request_entry(seq_body, stored_as=stored_as, digest=digest, length=length)

        if step is None:
            self.answer(404, "text/plain", "No such page.\n")
            return
        nth = self.state.count(step)
        refusal = self.early_refusal(step, match)
        if refusal:
            self.answer(*refusal)
            return
        if rule_matches(self.state.stall, step, nth):
            self.state.stall_forever()
            return
        if rule_matches(self.state.hold, step, nth):
            self.state.wait_release(step, nth)
        if rule_matches(self.state.trickle, step, nth):
            self.answer_trickling()
            return
        if rule_matches(self.state.endless, step, nth):
            self.answer_endless()
            return
        if step in self.state.redirects:
            self.send_response(302)
            self.send_header("Location", self.state.redirects[step])
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            return
        if rule_matches(self.state.forbid, step, nth):
            self.answer(403, "application/json",
                        json.dumps({"errorCode": 403, "errorMessage": f"the token may not {step}"}))
            return
        if rule_matches(self.state.fail, step, nth):
            self.answer(500, "application/json",
                        json.dumps({"errorCode": 500, "errorMessage": f"{step} failed on request"}))
            return
        getattr(self, "answer_" + step)(match, seq_body, stored_as, seq)

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        chunks = []
        while length > 0:
            chunk = self.rfile.read(min(length, CHUNK))
            if not chunk:
                break
            chunks.append(chunk)
            length -= len(chunk)
        return b"".join(chunks)

    def store_upload(self, match):
        issue_id, index = match.group(1), int(match.group(2))
        with self.state.lock:
            issue = self.state.issues.get(issue_id)
            names = issue["stored_names"] if issue else []
        # An upload the create request did not announce (an answer given with --answer may make one)
        # is kept under its number beside the issue's folder, where no announced name can meet it.
        relative = (os.path.join("uploads", issue_id, names[index]) if index < len(names)
                    else os.path.join("uploads", issue_id + "-unannounced", str(index)))
        os.makedirs(os.path.dirname(os.path.join(self.state.storage, relative)), exist_ok=True)
        digest = hashlib.sha256()
        length = int(self.headers.get("Content-Length", "0") or "0")
        received = 0
        with open(os.path.join(self.state.storage, relative), "wb") as out:
            while received < length:
                chunk = self.rfile.read(min(length - received, CHUNK))
                if not chunk:
                    break
                digest.update(chunk)
                out.write(chunk)
                received += len(chunk)
        return relative, digest.hexdigest(), received

    def log_request_entry(self, body, stored_as, digest=None, length=None, received=True):
        seq = self.state.next_seq()
        if body is None:
            body = b""
        if digest is None:
            digest, length = hashlib.sha256(body).hexdigest(), len(body)
        entry = {
            "seq": seq,
            "method": self.command,
            "path": self.path,
            "version": self.request_version,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body_length": length,
            "body_sha256": digest,
            "body_received": received,
            "continue_sent": self.continue_sent,
        }
        if stored_as:
            entry["stored_as"] = stored_as
        elif length:
            relative = os.path.join("bodies", f"{seq:04d}")
            with open(os.path.join(self.state.storage, relative), "wb") as out:
                out.write(body)
            entry["body_file"] = relative
        self.state.log(entry)
        return seq

    def answer(self, status, content_type, text):
        data = text.encode("utf-8") if isinstance(text, str) else text
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def answer_trickling(self):
        """A 200 answer whose long body comes one byte every 50 ms, until the client gives up."""
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(1 << 20))
        self.send_header("Connection", "close")
        self.end_headers()
        try:
            while not self.state.stopping.wait(0.05):
                self.wfile.write(b" ")
                self.wfile.flush()
        except OSError:
            pass

    def answer_endless(self):
        """A 200 answer with a chunked body that never ends, until the client gives up."""
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.end_headers()
        chunk = b"%x\r\n%s\r\n" % (CHUNK, b" " * CHUNK)
        try:
            while not self.state.stopping.is_set():
                self.wfile.write(chunk)
        except OSError:
            pass

    # ----- the four steps -------------------------------------------------------------------------

    def answer_lookup(self, match, body, stored_as, seq):
        if "lookup" in self.state.answers:
            self.answer(200, "application/json", self.state.answers["lookup"])
            return
        namespace, build = match.groups()
        self.answer(200, "application/json", json.dumps(
            {"namespace": namespace, "build_id": build, "platform_id": self.state.args.platform_id}))

    def answer_create(self, match, body, stored_as, seq):
        try:
            request = json.loads(body.decode("utf-8"))
            names = [item["filepath"] for item in request["files"]]
            if not all(isinstance(name, str) for name in names):
                raise ValueError("filepath must be text")
        except (ValueError, KeyError, TypeError, UnicodeDecodeError) as error:
            self.answer(400, "application/json",
                        json.dumps({"errorCode": 400, "errorMessage": f"bad request: {error}"}))
            return
        namespace, version, build, session = match.groups()
        issue_id = secrets.token_hex(12)
        issue = {
            "id": issue_id, "namespace": namespace, "version_id": version, "build_id": build,
            "session_id": session, "request": request, "files": names, "stored_names": stored_names(names),
            "uploads": {},
        }
        with self.state.lock:
            self.state.issues[issue_id] = issue
        if "create" in self.state.answers:
            text = self.state.answers["create"].replace("{base}", self.state.base)
            text = re.sub(r"\{upload:([0-9]+)\}",
                          lambda m: self.state.upload_url(issue_id, int(m.group(1))), text)
            self.answer(200, "application/json", text)
            return
        answer = {
            "id": issue_id,
            "game_id": self.state.args.game_id,
            "title": request.get("title", ""),
            "type": request.get("type", ""),
            "files": [{"filepath": name, "upload_url": self.state.upload_url(issue_id, index)}
                      for index, name in enumerate(names)],
        }
        self.answer(200, "application/json", json.dumps(answer, ensure_ascii=False))

    def answer_upload(self, match, body, stored_as, seq):
        issue_id, index = match.group(1), int(match.group(2))
        with self.state.lock:
            issue = self.state.issues.get(issue_id)
            if issue is not None:
                issue["uploads"][index] = stored_as
        if issue is None:
            self.answer(404, "text/plain", "No such issue.\n")
            return
        self.answer(200, "text/plain", "")

    def answer_page(self, match, body, stored_as, seq):
        game, version, build, session, issue_id = match.groups()
        with self.state.lock:
            issue = self.state.issues.get(issue_id)
            issue = json.loads(json.dumps(issue)) if issue else None
        if issue is None:
            self.answer(404, "text/html; charset=utf-8",
                        "<!DOCTYPE html><title>No such issue</title><p>No such issue.</p>\n")
            return
        request = issue["request"]
        rows = []
        for index, name in enumerate(issue["files"]):
            state = "uploaded" if str(index) in issue["uploads"] else "not uploaded"
            rows.append(f"<li>{html.escape(name)}: {state}</li>")
        page = (
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
            f"<title>{html.escape(str(request.get('title', '')))}</title></head><body>\n"
            f"<h1>{html.escape(str(request.get('title', '')))}</h1>\n"
            f"<p>Type: {html.escape(str(request.get('type', '')))}</p>\n"
            f"<p>Game {html.escape(game)}, version {html.escape(version)}, build {html.escape(build)},"
            f" session {html.escape(session)}</p>\n"
            f"<pre>{html.escape(str(request.get('description', '')))}</pre>\n"
            f"<ul>{''.join(rows)}</ul>\n</body></html>\n")
        self.answer(200, "text/html; charset=utf-8", page)


class server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64


def main():
    parser = argparse.ArgumentParser(description="Stand-in feedback service (loopback only).")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1; 0 picks a free one")
    parser.add_argument("--port-file", help="write the chosen port into this file once listening")
    parser.add_argument("--storage", required=True, help="folder for the log, bodies and uploads")
    parser.add_argument("--token", default="sample-token", help="the bearer token it accepts")
    parser.add_argument("--game-id", default="lumivane-sample-game")
    parser.add_argument("--platform-id", type=int, default=7)
    parser.add_argument("--fail", action="append", metavar="STEP[:N]",
                        help="answer 500 to every (or the N-th) request of the step")
    parser.add_argument("--forbid", action="append", metavar="STEP[:N]",
                        help="answer 403 to every (or the N-th) request of the step: the token is "
                             "known but may not do it")
    parser.add_argument("--stall", action="append", metavar="STEP[:N]",
                        help="read the request, then never answer")
    parser.add_argument("--hold", action="append", metavar="STEP[:N]",
                        help="read the request, then answer once STORAGE/release-STEP-N exists")
    parser.add_argument("--trickle", action="append", metavar="STEP[:N]",
                        help="answer 200 with a long body sent one byte every 50 ms")
    parser.add_argument("--endless", action="append", metavar="STEP[:N]",
                        help="answer 200 with a chunked body that never ends")
    parser.add_argument("--redirect", action="append", metavar="STEP=ADDRESS",
                        help="answer every request of the step with a redirect (302) to this address")
    parser.add_argument("--answer", action="append", metavar="STEP=FILE",
                        help="answer lookup or create with this text; in it {base} is the service's "
                             "address and {upload:K} a valid upload address for file K")
    parser.add_argument("--quiet", action="store_true", help="no line per request on stderr")
    args = parser.parse_args()

    state = service_state(args)
    httpd = server(("127.0.0.1", args.port), handler)
    httpd.state = state
    port = httpd.server_address[1]
    state.base = f"http://127.0.0.1:{port}"
    if args.port_file:
        temporary = args.port_file + ".part"
        with open(temporary, "w", encoding="ascii") as out:
            out.write(f"{port}\n")
        os.replace(temporary, args.port_file)
    print(f"feedback service listening on {state.base}", flush=True)
    try:
        httpd.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    finally:
        state.stopping.set()
        httpd.server_close()


if __name__ == "__main__":
    main()
