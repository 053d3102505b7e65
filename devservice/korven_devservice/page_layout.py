"""The frame of every page the service shows in a browser, its refusals included."""

from html import escape

STYLE = """
body{font-family:system-ui,sans-serif;background:#0f0f13;color:#eee;margin:0;display:flex;
justify-content:center;padding:48px 16px}
main{max-width:520px;width:100%;background:#1a1a21;border-radius:16px;padding:28px 32px}
h1{color:#ff6b1a;font-size:22px;margin-top:0}p,li,td{line-height:1.5}
input{width:100%;box-sizing:border-box;padding:10px;border-radius:8px;border:1px solid #444;
background:#111;color:#eee;margin:6px 0 12px}
button{padding:10px 18px;border-radius:8px;border:0;font-size:15px;cursor:pointer;margin:4px 8px 4px 0}
.pay{background:#ff6b1a;color:#fff}.cancel{background:#333;color:#eee}.fail{background:#5a1f1f;color:#eee}
.code{font-size:32px;letter-spacing:6px;color:#ff6b1a;font-weight:bold}
table{border-collapse:collapse;width:100%;font-size:13px}td{border-top:1px solid #333;padding:6px;
vertical-align:top;word-break:break-all}a{color:#ffa36b}.muted{color:#999;font-size:13px}
"""


def page(title: str, body: str) -> str:
    return (f'<!doctype html><html lang="ru"><head><meta charset="utf-8"><title>{escape(title)}</title>'
            f'<style>{STYLE}</style></head><body><main><h1>{escape(title)}</h1>{body}</main></body></html>')


def message_page(title: str, text: str) -> str:
    return page(title, f"<p>{escape(text)}</p>")
