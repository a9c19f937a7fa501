"use strict";
// The viewer of a rifftree map.  Each file's section holds its records, one
// JSON array a line, in the order the walk met them:
//   ["file",name]
//   [depth,offset,"id",size]            a plain chunk
//   [depth,offset,"id",size,"type"]     a list (null: its type is cut off)
//   ...,step,end]                       when the walk steps by another size
//                                       or the span is clamped to its list
//   ["run",depth,offset,end,count,"id",n,...]  plain chunks drawn as one box,
//                                       their count by id (null: the others)
//   ["f",name,text] ["p",chunk,depth,severity,code,text] ["m",text]
//   ["length",bytes]                    the file's, when known, before its end
//   ["end",ok,chunks] (and the verdict, with the check)
// load() builds the picture and the tree of a section from them.
var rifftreeMap = (function () {
  var ROW = 22;           // height of a level in the picture, px
  var MAX_BAND = 2e7;     // widest band in px that browsers lay out
  var FOLD_OVER = 2000;   // lists with more children than this start folded
  var BATCH = 2000;       // children of a list whose lines are made at a time
  var files = 0;
  var tip = null;

  function hex8(n) {
    var s = Math.floor(n).toString(16).toUpperCase();
    return s.length < 8 ? "00000000".slice(s.length) + s : s;
  }
  function code(c) { return c.replace(/[^\x20-\x7e]/g, "?"); }
  function indent(d) { return d > 64 ? "    ".repeat(64) + "[" + d + "] " : "    ".repeat(d); }
  function esc(s) {
    return s.replace(/[&<>"]/g, function (c) {
      return c === "&" ? "&amp;" : c === "<" ? "&lt;" : c === ">" ? "&gt;" : "&quot;";
    });
  }
  function group(n) { return Math.round(n).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ","); }
  function human(n) {
    var u = ["bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"], i = 0;
    while (n >= 1024 && i < u.length - 1) { n /= 1024; i++; }
    return i === 0 ? group(n) + " bytes" : (n < 10 ? n.toFixed(2) : n < 100 ? n.toFixed(1) : n.toFixed(0)) + " " + u[i];
  }
  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  var RANK = { note: 1, warning: 2, error: 3 };

  // The kind of a box, for its colour.
  function kindClass(n) {
    if (n.run) return "run " + kindOfId(n.id);
    if (n.list) {
      if (n.d === 0) return "form";
      var t = typeof n.type === "string" ? n.type.replace(/[^A-Za-z0-9]/g, "") : "";
      return "list l-" + t;
    }
    return kindOfId(n.id);
  }
  function kindOfId(id) {
    var two = id.slice(2);
    if (/^[0-9]{2}$/.test(id.slice(0, 2)) && (two === "dc" || two === "db")) return "vid";
    if (/^[0-9]{2}$/.test(id.slice(0, 2)) && two === "wb") return "aud";
    if (id === "data" || id === "smpl" || id === "sdta") return "aud";
    if (id === "idx1" || id === "indx" || id.slice(0, 2) === "ix") return "idx";
    if (id === "JUNK" || id === "JUNQ" || id === "PAD " || id === "pad " || id === "FLLR") return "junk";
    if (id === "avih" || id === "strh" || id === "strf" || id === "fmt " || id === "ds64" || id === "dmlh" || id === "fact") return "hdr";
    var h = 0;
    for (var i = 0; i < id.length; i++) h = (h * 31 + id.charCodeAt(i)) >>> 0;
    return "c" + (h % 8);
  }

  // The records of a section, as a tree of nodes in walk order.
  function model(text) {
    var body = text.replace(/^\s+|\s+$/g, "");
    var recs = body ? JSON.parse("[" + body.split("\n").join(",") + "]") : [];
    var f = { name: "", length: -1, nodes: [], root: { kids: [], head: [], tail: [], d: -1 }, lines: 0,
      errors: 0, warnings: 0, notes: 0, ok: null, chunks: 0, maxDepth: 0, messages: [], fileProblems: [] };
    var stack = [], last = null;
    function place(depth, line) {
      var at = depth >= 0 && depth < stack.length ? stack[depth] : (stack.length ? stack[stack.length - 1] : f.root);
      (at.kids && at.kids.length ? at.tail : at.head).push(line);
    }
    for (var r = 0; r < recs.length; r++) {
      var x = recs[r], n;
      if (typeof x[0] === "number" || x[0] === "run") {
        if (x[0] === "run") {
          n = { d: x[1], o: x[2], end: x[3], count: x[4], ids: x.slice(5), run: true, list: false, size: 0 };
          n.id = n.ids[0];
          n.declEnd = n.end;
        } else {
          n = { d: x[0], o: x[1], id: x[2], size: x[3], list: typeof x[4] === "string" || x[4] === null, type: x[4] };
          n.step = x.length > 5 ? x[5] : n.size;
          n.end = x.length > 6 ? x[6] : n.o + 8 + n.step;
          n.declEnd = n.o + 8 + n.step;
        }
        n.i = f.nodes.length;
        n.kids = []; n.head = []; n.tail = []; n.fields = []; n.probs = []; n.sev = 0;
        stack.length = n.d;
        n.parent = n.d > 0 && stack[n.d - 1] ? stack[n.d - 1] : f.root;
        n.k = n.parent.kids.length;
        n.parent.kids.push(n);
        stack[n.d] = n;
        f.nodes.push(n);
        if (n.d > f.maxDepth) f.maxDepth = n.d;
        last = n;
      } else if (x[0] === "f") {
        if (last) { last.fields.push([x[1], x[2]]); last.head.push({ k: "f", d: last.d, name: x[1], text: x[2] }); }
      } else if (x[0] === "p") {
        var p = { k: "p", o: x[1], d: x[2], sev: x[3], code: x[4], text: x[5] };
        f[p.sev === "error" ? "errors" : p.sev === "warning" ? "warnings" : "notes"]++;
        var owner = p.o === null ? null : find(f, p.o);
        p.owner = owner;
        if (owner) {
          owner.probs.push(p);
          if ((RANK[p.sev] || 0) > owner.sev) owner.sev = RANK[p.sev] || 0;
        } else {
          f.fileProblems.push(p);
        }
        place(p.d, p);
      } else if (x[0] === "m") {
        f.messages.push(x[1]);
        f.root.tail.push({ k: "m", text: x[1] });
      } else if (x[0] === "file") {
        f.name = x[1];
      } else if (x[0] === "length") {
        f.length = x[1];
      } else if (x[0] === "end") {
        f.ok = x[1]; f.chunks = x[2]; f.verdict = x[3];
      }
    }
    return f;
  }

  // The node at offset, else the innermost one whose span holds it: nodes
  // are in increasing order of offset.
  function find(f, o) {
    var a = f.nodes, lo = 0, hi = a.length - 1, at = -1;
    while (lo <= hi) {
      var mid = (lo + hi) >> 1;
      if (a[mid].o <= o) { at = mid; lo = mid + 1; } else hi = mid - 1;
    }
    for (var n = at >= 0 ? a[at] : null; n && n.i !== undefined; n = n.parent)
      if (n.o === o || (o >= n.o && o < n.end)) return n;
    return null;
  }

  function chunkLine(n) {
    if (n.run) {
      var parts = [];
      for (var i = 0; i < n.ids.length; i += 2) parts.push(idName(n.ids[i]) + " \u00D7" + group(n.ids[i + 1]));
      return hex8(n.o) + " " + indent(n.d) + parts.join(", ") + "  (" + group(n.count) + " chunks to " + hex8(n.end) + ")";
    }
    var s = hex8(n.o) + " " + indent(n.d) + code(n.id) + " (" + hex8(n.size) + ")";
    if (typeof n.type === "string") s += " '" + code(n.type) + "'";
    return s;
  }
  function subLine(x) {
    if (x.k === "m") return x.text;
    var pad = "             " + indent(x.d);
    if (x.k === "f") return pad + x.name + " : " + x.text;
    return pad + "! " + x.sev + " [" + x.code + "] " + x.text;
  }
  function subHtml(x) {
    var cls = x.k === "f" ? "ln f" : x.k === "m" ? "ln m" : "ln p " + x.sev;
    var at = x.k === "p" && x.owner ? ' data-i="' + x.owner.i + '"' : "";
    return '<div class="' + cls + '"' + at + ">" + esc(subLine(x)) + "</div>";
  }

  // The tree's HTML of the children of n from the first not made yet up to
  // to, each with its lines, and a line to click for the rest; the children
  // of a list that starts folded are made when it is first unfolded.
  // Iterative, so that files nested thousands of levels deep build too.
  function kidsHtml(n, out, to) {
    var todo = [[n, n.shownKids || 0]];
    n.shownKids = to;
    while (todo.length) {
      var top = todo[todo.length - 1], p = top[0];
      if (top[1] === (p === n ? to : p.kids.length)) {
        todo.pop();
        if (todo.length) {
          out.push("</div>");
          for (var j = 0; j < p.tail.length; j++) out.push(subHtml(p.tail[j]));
          out.push("</div>");
        }
        continue;
      }
      var c = p.kids[top[1]++];
      // A list past the levels that indent starts folded too: a hostile
      // file nests thousands deep.
      var has = c.kids.length > 0, fold = has && (c.kids.length > FOLD_OVER || c.d >= 64);
      var sev = c.sev >= 3 ? " cbad" : c.sev === 2 ? " cwarn" : "";
      out.push('<div class="n' + (has ? " has" : "") + (fold ? " fold" : "") + '" data-n="' + c.i + '"><div class="ln' + sev +
        '" data-i="' + c.i + '">' + esc(chunkLine(c)) + "</div>");
      for (var i = 0; i < c.head.length; i++) out.push(subHtml(c.head[i]));
      if (!has) {
        for (var k = 0; k < c.tail.length; k++) out.push(subHtml(c.tail[k]));
        out.push("</div>");
      } else {
        out.push('<div class="k">');
        if (fold) {
          out.push("</div>");
          for (var m = 0; m < c.tail.length; m++) out.push(subHtml(c.tail[m]));
          out.push("</div>");
        } else {
          c.built = true;
          c.shownKids = c.kids.length;
          todo.push([c, 0]);
        }
      }
    }
    if (to < n.kids.length)
      out.push('<div class="ln more" data-more="' + (n.i === undefined ? -1 : n.i) + '">' +
        esc("             " + indent(n.d + 1) + "\u2026 " + group(n.kids.length - to) + " more chunks: click to show them") + "</div>");
  }

  function View(sec, f) {
    var v = this;
    v.f = f; v.sec = sec; v.zoom = 1; v.sel = null; v.boxes = [];
    var len = f.length >= 0 ? f.length : 0;
    var far = len;
    for (var i = 0; i < f.nodes.length; i++) if (f.nodes[i].declEnd > far) far = f.nodes[i].declEnd;
    // Spans declared past the end of the file are drawn into a margin
    // beyond it, as far as they go up to a tenth of the file.
    v.len = len;
    v.past = far > len ? Math.min(far - len, Math.max(len * 0.1, 16)) : 0;
    v.dom = Math.max(len + v.past, 1);

    sec.textContent = "";
    var head = el("div", "rt-head");
    head.appendChild(el("h2", null, f.name));
    var meta = el("div", "rt-meta");
    var bits = [];
    if (f.length >= 0) bits.push("<b>" + esc(human(f.length)) + "</b>" + (f.length >= 1024 ? " (" + group(f.length) + " bytes)" : ""));
    bits.push("<b>" + group(f.chunks || f.nodes.length) + "</b> chunks");
    var top = f.nodes.length && f.nodes[0].d === 0 ? f.nodes[0] : null;
    if (top && typeof top.type === "string") bits.push("form <b>" + esc(code(top.id)) + " '" + esc(code(top.type)) + "'</b>");
    if (f.errors) bits.push('<span class="bad">' + f.errors + " error" + (f.errors > 1 ? "s" : "") + "</span>");
    if (f.warnings) bits.push('<span class="warn">' + f.warnings + " warning" + (f.warnings > 1 ? "s" : "") + "</span>");
    if (f.verdict === "sound") bits.push('<span class="ok">sound</span>');
    if (f.ok === false) bits.push('<span class="bad">dump failed</span>');
    meta.innerHTML = bits.join(" \u00B7 ");
    head.appendChild(meta);
    sec.appendChild(head);
    if (f.messages.length) sec.appendChild(el("div", "rt-msg", f.messages.join("\n")));
    if (f.length < 0) return;

    var bar = el("div", "rt-bar");
    function button(label, title, fn) {
      var b = el("button", null, label);
      b.type = "button"; b.title = title; b.addEventListener("click", fn);
      bar.appendChild(b);
      return b;
    }
    button("\u2212", "Zoom out", function () { v.zoomBy(0.5); }).dataset.zoom = "out";
    button("+", "Zoom in", function () { v.zoomBy(2); }).dataset.zoom = "in";
    button("Fit", "Show the whole file", function () { v.setZoom(1, 0); }).dataset.zoom = "fit";
    button("Selection", "Zoom to the selected chunk", function () { if (v.sel) v.zoomTo(v.sel); }).dataset.zoom = "sel";
    v.zoomLabel = el("span", "rt-zoom", "\u00D71");
    bar.appendChild(v.zoomLabel);
    v.tickLabel = el("span", "rt-zoom");
    bar.appendChild(v.tickLabel);
    bar.appendChild(el("span", null, "wheel: zoom \u00B7 shift+wheel: pan \u00B7 double-click: zoom to chunk"));
    var legend = el("span", "rt-legend");
    legend.innerHTML = [["form", "#475569"], ["list", "#60a5fa"], ["video", "#fbbf24"], ["audio / data", "#2dd4bf"],
      ["index", "#a78bfa"], ["junk", "#e5e7eb"], ["problem", "#ef4444"],
      ["past its list or file", "repeating-linear-gradient(135deg,rgba(220,38,38,.6) 0 3px,#fee2e2 3px 6px)"],
      ["trailing", "repeating-linear-gradient(45deg,#9ca3af 0 2px,#f3f4f6 2px 5px)"]].map(function (k) {
      return '<span><i style="background:' + k[1] + '"></i>' + k[0] + "</span>";
    }).join("");
    bar.appendChild(legend);
    sec.appendChild(bar);

    var view = v.view = el("div", "rt-view");
    var band = v.band = el("div", "rt-band");
    band.dataset.dom = String(v.dom);
    band.dataset.length = String(len);
    v.scale = el("div", "rt-scale");
    band.appendChild(v.scale);
    var rows = v.rows = el("div", "rt-rows");
    var depthRows = f.maxDepth + 1;
    rows.style.height = (depthRows * ROW + 2) + "px";
    band.appendChild(rows);
    view.appendChild(band);
    sec.appendChild(view);

    var html = [];
    var pct = 100 / v.dom;
    // The first levels have their rows as classes: fewer style attributes
    // to parse in a page of a hundred thousand boxes.
    var rowCss = [];
    for (var r = 0; r <= Math.min(f.maxDepth, 63); r++) rowCss.push(".d" + r + "{top:" + (r * ROW + 1) + "px}");
    rows.appendChild(el("style", null, rowCss.join("")));
    function box(cls, a, b, d, extra, label) {
      html.push('<div class="b ' + cls + (d < 64 ? " d" + d + '" style="' : '" style="top:' + (d * ROW + 1) + "px;") +
        "left:" + (a * pct) + "%;width:" + ((b - a) * pct) + '%"' + extra + ">" + (label ? esc(label) : "") + "</div>");
    }
    var topEnd = 0;
    for (var k = 0; k < f.nodes.length; k++) {
      var n = f.nodes[k];
      var a = n.o, b = Math.min(Math.max(n.end, a + 8), len);
      var sevc = n.sev >= 3 ? " err" : n.sev === 2 ? " warn" : "";
      // At the top, what follows the first form and is no form itself is
      // trailing data.
      var trail = n.d === 0 && k > 0 && !(n.list && /^(RIFF|RIFX|RF64|BW64)$/.test(n.id));
      n.drawn = b - a;
      box((trail ? "trail" : kindClass(n)) + sevc + " h", a, b, n.d, ' data-i="' + k + '"' + (n.run ? ' data-count="' + n.count + '"' : ""));
      // A declared span that runs on past the list that holds it or past
      // the end of the file.
      if (n.declEnd > b) box("ov", b, Math.min(n.declEnd, v.dom), n.d, ' data-of="' + k + '"');
      if (n.d === 0) topEnd = Math.max(topEnd, Math.min(n.declEnd, len));
    }
    if (topEnd < len) {
      v.trailing = len - topEnd;
      box("trail", topEnd, len, 0, ' data-trailing="' + (len - topEnd) + '"', "trailing " + group(len - topEnd) + " bytes");
    }
    rows.insertAdjacentHTML("beforeend", html.join(""));
    v.boxes = rows.querySelectorAll(".b[data-i]");
    if (v.past) {
      var past = el("div", "rt-past");
      past.style.left = (len * pct) + "%";
      past.style.right = "0";
      past.appendChild(el("span", null, "past the end"));
      band.insertBefore(past, rows);
    }
    if (far > len) {
      var cut = el("div", "rt-cut");
      cut.style.left = (len * pct) + "%";
      cut.dataset.cut = String(far - len);
      cut.title = "The file ends at " + hex8(len) + "; spans are declared " + group(far - len) + " bytes further";
      cut.appendChild(el("span", null, "\u2702 end of file"));
      band.appendChild(cut);
    }

    var panes = el("div", "rt-panes");
    var tree = v.tree = el("div", "rt-tree");
    var out = [];
    for (var t = 0; t < f.root.head.length; t++) out.push(subHtml(f.root.head[t]));
    f.root.built = true;
    out.push('<div class="k">');
    kidsHtml(f.root, out, Math.min(BATCH, f.root.kids.length));
    out.push("</div>");
    for (var u = 0; u < f.root.tail.length; u++) out.push(subHtml(f.root.tail[u]));
    tree.innerHTML = out.join("");
    v.rootKids = tree.querySelector(".k");
    panes.appendChild(tree);
    v.side = el("div", "rt-side");
    v.side.innerHTML = '<p class="hint">Click a box or a line to see its chunk.</p>';
    panes.appendChild(v.side);
    sec.appendChild(panes);

    rows.addEventListener("click", function (e) {
      var t = e.target.closest(".b[data-i]");
      if (t) v.select(f.nodes[+t.dataset.i], "map");
    });
    rows.addEventListener("dblclick", function (e) {
      var t = e.target.closest(".b[data-i]");
      if (t) v.zoomTo(f.nodes[+t.dataset.i]);
    });
    rows.addEventListener("mousemove", function (e) {
      var t = e.target.closest(".b");
      if (!t) { hideTip(); return; }
      var n = t.dataset.i !== undefined ? f.nodes[+t.dataset.i] : t.dataset.of !== undefined ? f.nodes[+t.dataset.of] : null;
      showTip(e, n ? tipText(n, t.dataset.of !== undefined, len) : t.textContent);
    });
    rows.addEventListener("mouseleave", hideTip);
    tree.addEventListener("click", function (e) {
      var line = e.target.closest(".ln");
      if (line && line.dataset.more !== undefined) {
        v.showMore(+line.dataset.more < 0 ? f.root : f.nodes[+line.dataset.more]);
        return;
      }
      if (!line || line.dataset.i === undefined) return;
      var n = f.nodes[+line.dataset.i];
      var node = line.parentNode;
      // The fold mark is in the gutter left of the text.
      if (node.classList.contains("has") && e.clientX - line.getBoundingClientRect().left < 20) { v.toggle(n); return; }
      v.select(n, "tree");
    });
    tree.addEventListener("dblclick", function (e) {
      var line = e.target.closest(".ln");
      if (line && line.dataset.i !== undefined && line.parentNode.classList.contains("has")) v.toggle(f.nodes[+line.dataset.i]);
    });
    view.addEventListener("wheel", function (e) {
      if (e.shiftKey || Math.abs(e.deltaX) > Math.abs(e.deltaY)) return;
      e.preventDefault();
      v.zoomBy(e.deltaY < 0 ? 1.25 : 0.8, e.clientX - view.getBoundingClientRect().left);
    }, { passive: false });
    var pending = false;
    view.addEventListener("scroll", function () {
      if (pending) return;
      pending = true;
      requestAnimationFrame(function () { pending = false; v.paint(); });
    });
    v.paint();
  }

  View.prototype.maxZoom = function () {
    var w = this.view.clientWidth || 1000;
    return Math.max(1, Math.min(MAX_BAND / w, this.dom * 40 / w));
  };
  // Zooms to z, keeping the byte at px (from the view's left) in place.
  View.prototype.setZoom = function (z, px) {
    var view = this.view;
    z = Math.max(1, Math.min(z, this.maxZoom()));
    var w = this.band.offsetWidth;
    var at = (view.scrollLeft + (px || 0)) / w;
    this.zoom = z;
    this.band.style.width = (z * 100) + "%";
    view.scrollLeft = at * this.band.offsetWidth - (px || 0);
    this.zoomLabel.textContent = "\u00D7" + (z < 10 ? z.toFixed(z === Math.round(z) ? 0 : 2) : group(z));
    this.paint();
  };
  View.prototype.zoomBy = function (k, px) {
    this.setZoom(this.zoom * k, px === undefined ? this.view.clientWidth / 2 : px);
  };
  View.prototype.zoomTo = function (n) {
    var w = this.view.clientWidth;
    var span = Math.max(Math.min(n.end, this.dom) - n.o, 8);
    this.setZoom(this.dom / span * 0.6, 0);
    this.view.scrollLeft = n.o / this.dom * this.band.offsetWidth - w * 0.2;
    this.paint();
  };
  // The scale and the labels of the boxes that are wide enough to carry
  // one, for the part of the band in view.
  View.prototype.paint = function () {
    var view = this.view, bw = this.band.offsetWidth, vw = view.clientWidth;
    if (!bw) return;
    var x0 = view.scrollLeft, x1 = x0 + vw, perByte = bw / this.dom;
    var f = this.f;
    // Of the boxes narrower than a pixel, only the first in each column of
    // pixels of its row is laid out: the band looks the same, and a page of
    // a hundred thousand boxes stays quick to draw.
    var column = [];
    for (var i = 0; i < f.nodes.length; i++) {
      var n = f.nodes[i];
      var left = n.o * perByte, width = n.drawn * perByte, col = Math.floor(left);
      var show = width >= 1 || column[n.d] !== col;
      if (show) column[n.d] = col;
      if (show !== n.shown) {
        n.shown = show;
        this.boxes[i].classList.toggle("h", !show);
      }
      if (width < 26 || left > x1 || left + width < x0) continue;
      var b = this.boxes[i];
      if (!n.labelled) {
        n.labelled = true;
        b.textContent = n.run ? runLabel(n) : code(n.id) + (typeof n.type === "string" ? " '" + code(n.type) + "'" : "");
      }
      // The label of a box that starts left of the view moves into it.
      var indent = left < x0 ? Math.min(x0 - left, width - 60) + 3 : 3;
      if (indent < 3) indent = 3;
      if (n.indent !== indent) { n.indent = indent; b.style.textIndent = indent + "px"; }
    }
    // Ticks a power of two of bytes apart, at least 90 px.
    var step = 1;
    while (step * perByte < 90) step *= 2;
    var ticks = [], first = Math.ceil(x0 / perByte / step) * step;
    for (var at = first; at * perByte <= x1 && at <= this.dom; at += step)
      ticks.push('<div class="rt-tick" style="left:' + (at * perByte) + 'px"><span>' + hex8(at) + "</span></div>");
    this.tickLabel.textContent = "tick " + human(step);
    this.scale.innerHTML = ticks.join("");
  };
  View.prototype.toggle = function (n) {
    var node = this.tree.querySelector('.n[data-n="' + n.i + '"]');
    if (!node) return;
    if (node.classList.contains("fold")) this.unfold(n, node); else node.classList.add("fold");
  };
  View.prototype.unfold = function (n, node) {
    if (!n.built) {
      n.built = true;
      n.shownKids = 0;
      var out = [];
      kidsHtml(n, out, Math.min(BATCH, n.kids.length));
      node.querySelector(".k").innerHTML = out.join("");
    }
    node.classList.remove("fold");
  };
  // The lines of the next children of n, in place of the line that offered
  // them.
  View.prototype.showMore = function (n) {
    var box = n === this.f.root ? this.rootKids : this.tree.querySelector('.n[data-n="' + n.i + '"] > .k');
    if (!box || n.shownKids >= n.kids.length) return false;
    var more = box.lastElementChild;
    if (more && more.classList.contains("more")) more.remove();
    var out = [];
    kidsHtml(n, out, Math.min(n.shownKids + BATCH, n.kids.length));
    box.insertAdjacentHTML("beforeend", out.join(""));
    return true;
  };
  // The line of n in the tree, its lists unfolded and their lines made on
  // the way.
  View.prototype.lineOf = function (n) {
    var chain = [];
    for (var p = n; p.parent; p = p.parent) chain.push(p);
    for (var i = chain.length - 1; i >= 0; i--) {
      var c = chain[i], up = c.parent;
      if (up !== this.f.root) {
        var node = this.tree.querySelector('.n[data-n="' + up.i + '"]');
        if (node && (node.classList.contains("fold") || !up.built)) this.unfold(up, node);
      }
      while (up.shownKids <= c.k && this.showMore(up)) continue;
    }
    return this.tree.querySelector('.ln[data-i="' + n.i + '"]');
  };
  View.prototype.select = function (n, from) {
    var old = this.sec.querySelectorAll(".sel");
    for (var i = 0; i < old.length; i++) old[i].classList.remove("sel");
    this.sel = n;
    var b = this.rows.querySelector('.b[data-i="' + n.i + '"]');
    if (b) b.classList.add("sel");
    var line = this.lineOf(n);
    if (line) {
      line.classList.add("sel");
      if (from !== "tree") scrollInto(this.tree, line);
    }
    if (b && from !== "map") {
      var x = n.o / this.dom * this.band.offsetWidth;
      if (x < this.view.scrollLeft || x > this.view.scrollLeft + this.view.clientWidth) this.view.scrollLeft = x - this.view.clientWidth * 0.2;
      this.view.scrollTop = Math.max(0, n.d * ROW - 40);
    }
    this.details(n);
  };
  View.prototype.details = function (n) {
    var rows = [];
    function row(k, val) { rows.push("<tr><td>" + k + "</td><td>" + esc(val) + "</td></tr>"); }
    var title = n.run ? runLabel(n) : code(n.id) + (typeof n.type === "string" ? " '" + code(n.type) + "'" : "");
    row("position", hex8(n.o) + "  (" + group(n.o) + ")");
    if (n.run) {
      row("chunks", group(n.count));
      row("ends", hex8(n.end) + "  (" + group(n.end) + ")");
      row("bytes", group(n.end - n.o));
    } else {
      row("size", hex8(n.size) + "  (" + group(n.size) + ")");
      if (n.step !== n.size) row("size used", group(n.step));
      row("data", hex8(n.o + 8) + " \u2013 " + hex8(n.o + 8 + n.step));
      if (n.end < n.declEnd) row("span", "clamped to " + hex8(n.end) + ": " + group(n.declEnd - n.end) + " bytes past its list");
      if (n.declEnd > this.len) row("past the end", group(n.declEnd - this.len) + " bytes past the end of the file");
      if (n.list && n.type === null) row("list type", "cut off by the end of the file");
    }
    row("level", String(n.d));
    var html = "<h3>" + esc(title) + "</h3><table>" + rows.join("") + "</table>";
    if (n.fields.length) {
      html += "<h4>Fields</h4><table>" + n.fields.map(function (x) {
        return "<tr><td>" + esc(x[0]) + "</td><td>" + esc(x[1]) + "</td></tr>";
      }).join("") + "</table>";
    }
    if (n.probs.length) {
      html += "<h4>Problems</h4><ul>" + n.probs.map(function (p) {
        return '<li class="' + p.sev + '">' + esc(p.sev + " [" + p.code + "] " + p.text) + "</li>";
      }).join("") + "</ul>";
    }
    this.side.innerHTML = html;
  };

  function idName(id) { return id === null ? "others" : code(id); }
  function runLabel(n) {
    var parts = [];
    for (var i = 0; i < n.ids.length; i += 2) parts.push(idName(n.ids[i]) + " \u00D7" + group(n.ids[i + 1]));
    return parts.join(", ");
  }
  function tipText(n, over, len) {
    var s = n.run ? runLabel(n) : code(n.id) + (typeof n.type === "string" ? " '" + code(n.type) + "'" : "");
    s += "\nposition " + hex8(n.o) + " (" + group(n.o) + ")";
    if (n.run) {
      s += "\n" + group(n.count) + " chunks, to " + hex8(n.end);
    } else {
      s += "\nsize     " + hex8(n.size) + " (" + group(n.size) + ")";
      s += "\nspan     " + hex8(n.o) + " \u2013 " + hex8(n.end) + " (" + group(n.end - n.o) + " bytes)";
      if (n.declEnd > n.end) s += "\ndeclared to " + hex8(n.declEnd) + ": " + group(n.declEnd - n.end) + " bytes past its list";
      else if (n.declEnd > len) s += "\ndeclared to " + hex8(n.declEnd) + ": " + group(n.declEnd - len) + " bytes past the end";
    }
    if (over) s = "past its span: " + s;
    for (var i = 0; i < n.probs.length && i < 4; i++) s += "\n! " + n.probs[i].sev + " [" + n.probs[i].code + "]";
    return s;
  }
  function showTip(e, text) {
    if (!tip) { tip = el("div", "rt-tip"); document.body.appendChild(tip); }
    tip.textContent = text;
    tip.style.display = "block";
    var x = e.clientX + 14, y = e.clientY + 16;
    if (x + tip.offsetWidth > innerWidth - 4) x = Math.max(4, e.clientX - tip.offsetWidth - 10);
    if (y + tip.offsetHeight > innerHeight - 4) y = Math.max(4, e.clientY - tip.offsetHeight - 10);
    tip.style.left = x + "px";
    tip.style.top = y + "px";
  }
  function hideTip() { if (tip) tip.style.display = "none"; }
  function scrollInto(box, line) {
    var top = line.offsetTop - box.offsetTop, h = box.clientHeight;
    if (top < box.scrollTop || top + line.offsetHeight > box.scrollTop + h) box.scrollTop = Math.max(0, top - h / 3);
  }

  return {
    views: [],
    // Builds the section of the data element just before the script.
    load: function (script) {
      var data = script.previousElementSibling, sec = script.parentNode;
      var f = model(data.textContent);
      files++;
      sec.id = "rt-f" + files;
      var v = new View(sec, f);
      sec.appendChild(data);
      sec.appendChild(script);
      this.views.push(v);
      var nav = document.querySelector(".rt-nav");
      if (nav) {
        var a = el("a", f.errors || f.ok === false ? "bad" : null, f.name);
        a.href = "#" + sec.id;
        nav.appendChild(a);
      }
    }
  };
})();
