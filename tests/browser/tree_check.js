// Opens the report's tree pages in headless Chromium and checks what the tree
// script shows: node tree_check.js <reports folder> <screenshot folder>.
// Prints one line per failed check and exits 1 when any failed.
"use strict";
const path = require("path");
const { chromium } = require("playwright-core");

const [folder, shots] = process.argv.slice(2);
const failures = [];
function check(ok, what) {
    if (!ok) failures.push(what);
}

// The item whose own line (text before its nested list) starts with the text.
function item(page, text) {
    return page.locator("ul.mktree li").filter({
        has: page.locator(`xpath=self::li[starts-with(normalize-space(text()[1]), "${text}")]`),
    }).first();
}

async function clickLine(li) {
    await li.click({ position: { x: 4, y: 6 } });
}

// Visible and hidden items of the tree.
async function counts(page) {
    return page.evaluate(() => {
        let shown = 0, hidden = 0;
        for (const li of document.querySelectorAll("ul.mktree li")) {
            if (li.offsetParent === null) hidden++; else shown++;
        }
        return { shown, hidden };
    });
}

(async () => {
    const browser = await chromium.launch({
        executablePath: process.env.OSTREL_CHROMIUM || "/usr/bin/chromium",
        args: ["--no-sandbox", "--disable-gpu"],
    });
    const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
    page.on("pageerror", (error) => failures.push("script error: " + error.message));

    await page.goto("file://" + path.resolve(folder, "tree.htm"));
    const sections = ["BACnet IP", "BACnet Ethernet", "BACnet MSTP"];
    for (const s of sections) check(await item(page, s).isVisible(), `closed tree shows ${s}`);
    check((await counts(page)).shown === sections.length, "closed tree shows only the sections");
    await page.screenshot({ path: path.join(shots, "report_tree_closed.png"), fullPage: true });

    await clickLine(item(page, "BACnet IP"));
    const boiler = item(page, "Device 5 - Boiler & Pumps");
    check(await boiler.isVisible(), "a click opens the section");
    check(!(await page.getByText("IP Address:").first().isVisible()), "devices start closed");
    await clickLine(boiler);
    check(await boiler.getByText("198.51.100.2").isVisible(), "a click opens the device");
    check(await item(page, "Analog-input [07]").isVisible(), "the device's objects show");
    check(!(await item(page, "Analog-input [07]").getByText("Instance Number").isVisible()),
          "objects start closed");
    check(!(await item(page, "Device 1234").isVisible()), "other sections stay closed");
    await page.screenshot({ path: path.join(shots, "report_tree_clicked.png"), fullPage: true });
    await clickLine(item(page, "BACnet IP"));
    check(!(await boiler.isVisible()), "a second click closes the section");

    await page.goto("file://" + path.resolve(folder, "opentree.htm"));
    const open = await counts(page);
    check(open.hidden === 0 && open.shown > 20, `open tree shows everything (${open.hidden} hidden)`);
    await page.screenshot({ path: path.join(shots, "report_opentree.png"), fullPage: true });

    await browser.close();
    for (const f of failures) console.log("FAILED: " + f);
    process.exit(failures.length ? 1 : 0);
})().catch((error) => {
    console.log("FAILED: " + error.message);
    process.exit(1);
});
