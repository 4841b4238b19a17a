// Checks of the shipped extension under assets/extension: the file rules the
// installer's container imposes, and the panel and host scripts run end to end
// against a stand-in of the host's scripting objects.
//
// Run from the repository root: node --test tools/assets/
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const test = require("node:test");
const vm = require("node:vm");

const root = path.resolve(__dirname, "..", "..", "assets", "extension");

function listFiles(folder, prefix = "") {
  const out = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const name = prefix + entry.name;
    if (entry.isDirectory()) {
      out.push(...listFiles(path.join(folder, entry.name), name + "/"));
    } else {
      out.push(name);
    }
  }
  return out.sort();
}

// --- A stand-in for the parts of the host's scripting model the scripts use.

const PropertyType = { PROPERTY: 6212, INDEXED_GROUP: 6213, NAMED_GROUP: 6214 };

class CompItem {
  constructor(name, layers) {
    this.name = name;
    this.layers = layers;
  }
  get numLayers() {
    return this.layers.length;
  }
  layer(i) {
    return this.layers[i - 1];
  }
}

class FolderItem {
  constructor(name) {
    this.name = name;
  }
}

function group(name, children) {
  return {
    name,
    propertyType: PropertyType.NAMED_GROUP,
    numProperties: children.length,
    property: (i) => children[i - 1],
  };
}

function prop(name, fields = {}) {
  return {
    name,
    propertyType: PropertyType.PROPERTY,
    canSetExpression: true,
    expressionEnabled: false,
    expressionError: "",
    expression: "",
    ...fields,
  };
}

function broken(name, expression, error = "错误：找不到效果") {
  return prop(name, { expressionEnabled: true, expression, expressionError: error });
}

function project(items) {
  return { numItems: items.length, item: (i) => items[i - 1] };
}

// Loads the bridge as the host would for ScriptPath: with $.fileName set to
// the bridge's own path while it is evaluated.
function hostContext({ bridgePath = path.join(root, "host", "bridge.jsxbin"), items = [] } = {}) {
  class Folder {
    constructor(p) {
      this.fsName = path.resolve(String(p));
    }
    get exists() {
      return fs.existsSync(this.fsName) && fs.statSync(this.fsName).isDirectory();
    }
    get parent() {
      return new Folder(path.dirname(this.fsName));
    }
  }
  class File {
    constructor(p) {
      this.fsName = path.resolve(String(p));
      this.encoding = "BINARY";
      this.lines = null;
    }
    get exists() {
      return fs.existsSync(this.fsName) && fs.statSync(this.fsName).isFile();
    }
    get parent() {
      return new Folder(path.dirname(this.fsName));
    }
    open(mode) {
      assert.equal(mode, "r");
      assert.equal(this.encoding, "UTF-8", "text files must be read as UTF-8");
      if (!this.exists) return false;
      this.lines = fs.readFileSync(this.fsName, "utf8").split("\n");
      if (this.lines[this.lines.length - 1] === "") this.lines.pop();
      return true;
    }
    get eof() {
      return this.lines.length === 0;
    }
    readln() {
      return this.lines.shift();
    }
    close() {
      this.lines = null;
      return true;
    }
  }
  const context = vm.createContext({
    File,
    Folder,
    CompItem,
    PropertyType,
    app: { project: project(items) },
  });
  const dollar = { global: context, fileName: bridgePath };
  dollar.evalFile = (file) => {
    const saved = dollar.fileName;
    dollar.fileName = file.fsName;
    try {
      const source = fs.readFileSync(file.fsName, "utf8");
      return vm.runInContext(source, context, { filename: file.fsName });
    } finally {
      dollar.fileName = saved;
    }
  };
  context.$ = dollar;
  vm.runInContext(fs.readFileSync(path.join(root, "host", "bridge.jsxbin"), "utf8"), context, {
    filename: bridgePath,
  });
  // After loading, $.fileName no longer names the bridge, as in the host.
  dollar.fileName = "";
  return context;
}

function scan(context, extensionPath = "") {
  const answer = vm.runInContext(
    "pelmoraCountExpressionErrors(" + JSON.stringify(extensionPath) + ")",
    context,
  );
  assert.equal(typeof answer, "string");
  return JSON.parse(answer);
}

// --- File rules.

// The files the line-end and encoding rules apply to: the panel's text files. Pictures, fonts
// and other binary files are left as they are.
const TEXT_EXTENSIONS = new Set([
  ".css", ".htm", ".html", ".js", ".json", ".jsx", ".jsxbin", ".svg", ".txt", ".xml",
]);

function readText(name) {
  const bytes = fs.readFileSync(path.join(root, name));
  try {
    return { bytes, text: new TextDecoder("utf-8", { fatal: true }).decode(bytes) };
  } catch (e) {
    assert.fail(`assets/extension/${name} is not UTF-8 text (${e.message})`);
  }
}

// The panel's version and menu text, as the installer's build reads them from the manifest.
function manifestIdentity(manifest) {
  const uncommented = manifest.replace(/<!--[\s\S]*?-->/g, "");
  const version = uncommented.match(/<ExtensionManifest\s[^>]*\bExtensionBundleVersion\s*=\s*["']([^"']*)["']/);
  const menu = uncommented.match(/<Menu(?:\s[^>]*)?>([^<]*)<\/Menu>/);
  return { version: version && version[1], menu: menu && menu[1].trim() };
}

test("the extension holds the required entries and obeys the container's name rule", () => {
  const files = listFiles(root);
  for (const required of [
    "CSXS/manifest.xml",
    "host/bridge.jsxbin",
    "host/core.generated.jsxbin",
    "js/panel.js",
    "index.html",
    "css/panel.css",
    "build-info.json",
  ]) {
    assert.ok(files.includes(required), required + " is missing");
  }
  const dictionaries = files.filter((f) => f.startsWith("dictionaries/"));
  assert.ok(dictionaries.length >= 3 && dictionaries.length <= 5, dictionaries.join(", "));
  for (const name of files) {
    assert.match(name, /^[\x21-\x7e]+$/, "non-ASCII or blank in " + name);
    assert.doesNotMatch(name, /[\\:]/, name);
    if (!TEXT_EXTENSIONS.has(path.extname(name).toLowerCase())) continue;
    const { bytes, text } = readText(name);
    assert.notEqual(bytes[0], 0xef, name + " starts with a byte-order mark");
    assert.ok(!text.includes("\r"), name + " has CR line ends");
    assert.ok(text.endsWith("\n"), name + " lacks a final line end");
  }
});

test("manifest, build record and dictionaries say what the installer and host expect", () => {
  const manifest = fs.readFileSync(path.join(root, "CSXS", "manifest.xml"), "utf8");
  assert.match(manifest, /ExtensionBundleId="com\.tovane\.pelmora"/);
  assert.match(manifest, /<MainPath>\.\/index\.html<\/MainPath>/);
  assert.match(manifest, /<ScriptPath>\.\/host\/bridge\.jsxbin<\/ScriptPath>/);
  const identity = manifestIdentity(manifest);
  assert.match(identity.version || "", /^\d+\.\d+(\.\d+){0,2}$/, "ExtensionBundleVersion");
  assert.ok(identity.menu, "the panel has no <Menu> text");
  assert.match(manifest, /<Host Name="AEFT" Version="\[[\d.]+,[\d.]+\]"/);
  assert.equal(manifest.match(/<Extension Id=/g).length, 2, "one extension, listed and dispatched");

  const info = JSON.parse(fs.readFileSync(path.join(root, "build-info.json"), "utf8"));
  assert.equal(info.version, identity.version, "build-info.json and the manifest differ");
  assert.equal(info.hostScripts.encodedJsxbin, false);
  for (const f of [...info.hostScripts.files, ...info.dictionaries]) {
    assert.ok(fs.existsSync(path.join(root, f)), f);
  }

  for (const f of info.dictionaries) {
    const lines = fs.readFileSync(path.join(root, f), "utf8").split("\n").slice(0, -1);
    const seen = new Set();
    for (const l of lines) {
      assert.equal(l, l.trim(), f + ": stray space in " + JSON.stringify(l));
      assert.notEqual(l, "", f + ": blank line");
      assert.ok(!seen.has(l), f + ": duplicate " + l);
      seen.add(l);
    }
  }
});

test("host scripts keep to what ExtendScript (ECMAScript 3) understands", () => {
  for (const f of ["host/bridge.jsxbin", "host/core.generated.jsxbin"]) {
    const source = fs.readFileSync(path.join(root, f), "utf8");
    new vm.Script(source, { filename: f });
    // The scripts keep comments on lines of their own, so this drops all of
    // them and nothing else.
    const code = source.replace(/^\s*\/\/.*$/gm, "");
    for (const [pattern, what] of [
      [/\b(let|const|class)\s/, "block declarations"],
      [/=>/, "arrow functions"],
      [/`/, "template literals"],
      [/\bJSON\./, "the JSON object"],
      [/\.(forEach|map|filter|indexOf|trim|some|every|reduce)\(/, "ES5 library calls"],
    ]) {
      assert.doesNotMatch(code, pattern, f + " uses " + what);
    }
  }
});

// --- Host scripts against the stand-in.

test("counts enabled expressions with errors across comps, layers and nested groups", () => {
  const context = hostContext({
    items: [
      new FolderItem("素材"),
      new CompItem("主合成", [
        group("标题", [
          group("效果", [
            group("高斯模糊", [
              broken("模糊度", 'effect("高斯模湖")("模糊度")'),
              prop("模糊方向", { expressionEnabled: true, expression: "1" }),
            ]),
          ]),
          group("变换", [
            prop("位置"),
            // Switched off: its stale error is not the template's problem.
            prop("缩放", { expressionEnabled: false, expressionError: "旧错误" }),
            // Properties that refuse expression access are skipped, not fatal.
            {
              name: "隐藏",
              propertyType: PropertyType.PROPERTY,
              get canSetExpression() {
                throw new Error("not available");
              },
            },
          ]),
        ]),
      ]),
      new CompItem("片尾", [
        group("Logo", [
          group("Transform", [
            broken("Opacity", 'thisComp.layer("Layer 2").transform.opacity'),
            broken("Position", "effect('Slidr Control')('Slider')"),
          ]),
        ]),
      ]),
    ],
  });
  const result = scan(context);
  assert.equal(result.ok, true);
  assert.equal(result.comps, 2);
  assert.equal(result.expressions, 4);
  assert.equal(result.errors, 3);
  assert.equal(result.truncated, false);
  assert.deepEqual(
    result.listed.map((e) => [e.comp, e.layer, e.property, e.suggestion || null]),
    [
      ["主合成", "标题", "效果 > 高斯模糊 > 模糊度", { from: "高斯模湖", to: "高斯模糊" }],
      // A layer name is the author's own and is never "corrected".
      ["片尾", "Logo", "Transform > Opacity", null],
      ["片尾", "Logo", "Transform > Position", { from: "Slidr Control", to: "Slider Control" }],
    ],
  );
});

test("lists at most fifty errors but counts them all", () => {
  const many = [];
  for (let i = 0; i < 60; i++) many.push(broken("P" + i, "x"));
  const result = scan(hostContext({ items: [new CompItem("C", [group("L", many)])] }));
  assert.equal(result.errors, 60);
  assert.equal(result.listed.length, 50);
  assert.equal(result.truncated, true);
});

test("names with quotes, backslashes and line breaks survive the trip as JSON", () => {
  const awkward = 'a "b" \\ c\nd\te\u2028f\u0001';
  const layer = group(awkward, [broken(awkward, "x", awkward)]);
  const [entry] = scan(hostContext({ items: [new CompItem(awkward, [layer])] })).listed;
  assert.deepEqual([entry.comp, entry.layer, entry.property, entry.error], [awkward, awkward, awkward, awkward]);
});

test("finds the scanner through the panel's path when its own file name was lost", () => {
  const items = [new CompItem("C", [group("L", [broken("P", "x")])])];
  const lost = hostContext({ bridgePath: "/nonexistent/bridge.jsxbin", items });
  assert.equal(scan(lost, root).errors, 1);

  const nowhere = hostContext({ bridgePath: "/nonexistent/bridge.jsxbin", items });
  const answer = scan(nowhere, "/nonexistent");
  assert.equal(answer.ok, false);
  assert.match(answer.message, /core\.generated\.jsxbin/);
});

// --- The panel, with a minimal page and the runtime object wired to the host.

function element(id) {
  return {
    id,
    textContent: "",
    className: "",
    disabled: false,
    children: [],
    listeners: {},
    get firstChild() {
      return this.children[0] || null;
    },
    appendChild(child) {
      this.children.push(child);
      return child;
    },
    removeChild(child) {
      this.children.splice(this.children.indexOf(child), 1);
      return child;
    },
    addEventListener(type, fn) {
      this.listeners[type] = fn;
    },
  };
}

function runPanel(cep) {
  const elements = {};
  for (const id of ["count", "summary", "errors", "rescan"]) elements[id] = element(id);
  const window = { __adobe_cep__: cep };
  const document = {
    getElementById: (id) => elements[id],
    createElement: (tag) => element(tag),
  };
  const script = fs.readFileSync(path.join(root, "js", "panel.js"), "utf8");
  vm.runInNewContext(script, { window, document, JSON, Object, String, Number, Array, decodeURI });
  return elements;
}

test("the panel shows the host's count and re-scans on the button", () => {
  const items = [new CompItem("C", [group("L", [broken("P", 'effect("高斯模湖")("模糊度")')])])];
  const context = hostContext({ bridgePath: "/nonexistent/bridge.jsxbin", items });
  const scripts = [];
  const cep = {
    getSystemPath: (kind) => {
      assert.equal(kind, "extension");
      return "file://" + encodeURI(root);
    },
    evalScript: (script, callback) => {
      scripts.push(script);
      callback(vm.runInContext(script, context));
    },
  };
  const view = runPanel(cep);
  assert.equal(view.count.textContent, "1");
  assert.equal(view.count.className, "count has-errors");
  assert.match(view.summary.textContent, /^发现 1 个出错的表达式。共检查 1 个表达式，1 个合成。$/);
  assert.equal(view.errors.children.length, 1);
  assert.deepEqual(
    view.errors.children[0].children.map((c) => c.textContent),
    ["C › L › P", "错误：找不到效果", "可能是名称写错了：「高斯模湖」→「高斯模糊」"],
  );

  items[0].layers[0] = group("L", [prop("P")]);
  view.rescan.listeners.click();
  assert.equal(scripts.length, 2);
  assert.equal(view.count.textContent, "0");
  assert.equal(view.count.className, "count clean");
  assert.equal(view.errors.children.length, 0);
  assert.equal(view.rescan.disabled, false);
  assert.equal(view.rescan.textContent, "重新扫描");
});

test("the panel turns the runtime's answers into readable failures", () => {
  for (const [answer, expected] of [
    ["EvalScript error.", /请重启 AE/],
    ["", /请重启 AE/],
    ["<html>", /^无法读取扫描结果：<html>$/],
    ['{"ok":false,"message":"当前没有打开的项目。"}', /^当前没有打开的项目。$/],
  ]) {
    const view = runPanel({ evalScript: (script, callback) => callback(answer) });
    assert.match(view.summary.textContent, expected, JSON.stringify(answer));
    assert.equal(view.summary.className, "summary failure");
    assert.equal(view.count.textContent, "–");
  }
  assert.match(runPanel(undefined).summary.textContent, /窗口 → 扩展/);
});

test("the panel turns the runtime's file: URI into a path the host accepts", () => {
  const sent = [];
  runPanel({
    getSystemPath: () => "file:///C:/Users/A%20B/AppData/Roaming/Adobe/CEP/extensions/com.x",
    evalScript: (script, callback) => {
      sent.push(script);
      callback('{"ok":true,"errors":0,"expressions":0,"comps":0,"listed":[]}');
    },
  });
  assert.deepEqual(sent, [
    'pelmoraCountExpressionErrors("C:/Users/A B/AppData/Roaming/Adobe/CEP/extensions/com.x")',
  ]);
});
