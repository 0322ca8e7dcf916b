// How long headless Chromium takes to load a report's tree page and run the
// tree script over it: node report_browser_bench.js <reports folder> [runs].
"use strict";
const path = require("path");
const { chromium } = require(path.join(__dirname, "../tests/browser/node_modules/playwright-core"));

(async () => {
    const folder = process.argv[2];
    const runs = Number(process.argv[3] || 3);
    const browser = await chromium.launch({
        executablePath: process.env.OSTREL_CHROMIUM || "/usr/bin/chromium",
        args: ["--no-sandbox", "--disable-gpu"],
    });
    for (const file of ["tree.htm", "opentree.htm"]) {
        const times = [];
        for (let i = 0; i < runs; i++) {
            const page = await browser.newPage();
            const start = Date.now();
            await page.goto("file://" + path.resolve(folder, file), { waitUntil: "load", timeout: 600000 });
            // The first paint after the script has marked every branch.
            await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
            times.push(Date.now() - start);
            const branches = await page.evaluate(
                () => document.querySelectorAll("li.liClosed, li.liOpen").length);
            if (i === 0) console.log(`${file}: ${branches} branches`);
            await page.close();
        }
        times.sort((a, b) => a - b);
        console.log(`${file}: load ${times[Math.floor(times.length / 2)]} ms (median of ${runs}, all ${times.join(", ")})`);
    }
    await browser.close();
})().catch((error) => {
    console.error(error.message);
    process.exit(1);
});
