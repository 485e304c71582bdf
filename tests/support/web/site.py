#!/usr/bin/python3
"""A small web site for the runtime's tests, on 127.0.0.1 only.

Prints the port it listens on, then serves until killed. Pages:
  /title?t=TEXT          a page titled TEXT
  /cookie/set            titled "had: <the cookie the request carried>" (or
                         "had: none"), and sets the cookie "session=signed-in"
  /notify                asks for permission, then (1.5 s later, so a test
                         can move the focus away) shows a notification, titles
                         the page "shown <its id>", and "clicked" on its click
  /links?other=URL       clicks a mailto link, then a target link to another
                         site (URL), then one to this site
  /download/NAME         a download named NAME
  /dialogs               asks confirm() and prompt() and shows the answers in
                         its title
"""
import http.server
import sys
import urllib.parse
from html import escape

PAGES = {
    "/dialogs": """<title>dialogs</title><script>
window.addEventListener('load', function () {
  setTimeout(function () {
    var confirmed = confirm('Sure?');
    var name = prompt('Name?', 'Ada');
    document.title = 'confirmed ' + confirmed + ', name ' + name;
  }, 200);
});
</script>""",
    "/notify": """<title>notify</title><script>
new Notification('too early');
Notification.requestPermission().then(function (answer) {
  document.title = 'permission ' + answer;
  if (answer !== 'granted') return;
  setTimeout(function () {
    var n = new Notification('Hello', { body: 'World' });
    n.onclick = function () { document.title = 'clicked'; };
    document.title = 'shown ' + n._id;
  }, 1500);
});
</script>""",
}


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *arguments):
        pass

    def send(self, body, content_type="text/html; charset=utf-8", headers=()):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/title":
            self.send("<title>%s</title><p>%s</p>" % (escape(query.get("t", [""])[0]), escape(url.query)))
        elif url.path == "/cookie/set":
            had = self.headers.get("Cookie") or "none"
            self.send("<title>had: %s</title>" % escape(had),
                      headers=[("Set-Cookie", "session=signed-in; Max-Age=86400; Path=/")])
        elif url.path == "/links":
            other = query.get("other", [""])[0]
            self.send("""<title>links</title>
<a id="mail" href="mailto:someone@example.com">mail</a>
<a id="other" href="%s" target="_blank">other</a>
<a id="same" href="/title?t=Popup" target="_blank">same</a>
<script>
window.addEventListener('load', function () {
  document.getElementById('mail').click();
  setTimeout(function () {
    document.getElementById('other').click();
    setTimeout(function () {
      document.getElementById('same').click();
      document.title = 'links clicked';
    }, 300);
  }, 300);
});
</script>""" % escape(other, quote=True))
        elif url.path.startswith("/download/"):
            name = urllib.parse.unquote(url.path[len("/download/"):])
            self.send(b"%PDF-1.4\n%test\n", "application/octet-stream",
                      [("Content-Disposition", 'attachment; filename="%s"' % name)])
        elif url.path in PAGES:
            self.send(PAGES[url.path])
        else:
            self.send_error(404)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    sys.stdout.close()
    server.serve_forever()


if __name__ == "__main__":
    main()
