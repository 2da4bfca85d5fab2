#!/usr/bin/env python3
"""Checks the links of a manual's pages: every href and src of every page, and every Local of its
contents (.hhc) and index (.hhk), names a file of the manual, and a #fragment an id on that page.
Also every page is reachable from the contents.

    check_help_links.py FOLDER     (the pages as written, or a .chm extracted by chmls)
Prints one line per broken link and exits 1 when there is one.
"""

import html.parser
import os
import sys
import urllib.parse


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links, self.ids, self.locals = [], set(), []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if "id" in a:
            self.ids.add(a["id"])
        if tag == "a" and "name" in a:
            self.ids.add(a["name"])
        for key in ("href", "src"):
            if key in a and a[key] is not None:
                self.links.append(a[key])
        if tag == "param" and (a.get("name") or "").lower() == "local":
            self.locals.append(a.get("value") or "")


def parse(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("cp1252")
    p = Page()
    p.feed(text)
    return p


def main():
    folder = sys.argv[1]
    names = {n.lower(): n for n in os.listdir(folder)}
    pages = {n: parse(os.path.join(folder, n)) for n in names.values() if n.lower().endswith((".htm", ".html"))}
    sitemaps = {n: parse(os.path.join(folder, n)) for n in names.values() if n.lower().endswith((".hhc", ".hhk"))}
    broken = []

    def check(source, link):
        if link.startswith(("mailto:", "http:", "https:")):
            return None
        target, _, fragment = urllib.parse.unquote(link).partition("#")
        name = names.get(target.lower()) if target else source
        if name is None:
            broken.append("%s: %s names no file of the manual" % (source, link))
            return None
        if fragment and (name not in pages or fragment not in pages[name].ids):
            broken.append("%s: %s names no id on %s" % (source, link, name))
        return name

    for source, page in sorted(pages.items()):
        for link in page.links:
            check(source, link)
    contents = set()
    for source, sitemap in sorted(sitemaps.items()):
        if not sitemap.locals:
            broken.append("%s: no entries" % source)
        for link in sitemap.locals:
            name = check(source, link)
            if name and source.lower().endswith(".hhc"):
                contents.add(name)
    if not any(n.lower().endswith(".hhc") for n in sitemaps):
        broken.append("no contents file")
    for name in sorted(set(pages) - contents):
        broken.append("%s is not in the contents" % name)
    if not pages:
        broken.append("no pages in %s" % folder)
    for line in broken:
        print(line)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
