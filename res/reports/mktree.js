// Turns every <ul class="mktree"> into a collapsible tree. An item holding a
// nested list is a branch: closed unless it carries the class liOpen; a click
// on the branch's own line opens or closes it. Leaves get the class liBullet.
(function () {
    "use strict";

    function hasNestedList(li) {
        for (var child = li.firstElementChild; child; child = child.nextElementSibling) {
            if (child.tagName === "UL") {
                return true;
            }
        }
        return false;
    }

    function prepare(tree) {
        var items = tree.getElementsByTagName("li");
        for (var i = 0; i < items.length; i++) {
            var li = items[i];
            if (!hasNestedList(li)) {
                li.classList.add("liBullet");
            } else if (!li.classList.contains("liOpen")) {
                li.classList.add("liClosed");
            }
        }
        // One listener per tree: the clicked line's own item toggles.
        tree.addEventListener("click", function (event) {
            var target = event.target;
            if (!(target instanceof Element)) {
                target = target.parentElement;
            }
            var li = target ? target.closest("li") : null;
            if (!li || !tree.contains(li) || li.classList.contains("liBullet")) {
                return;
            }
            var open = li.classList.contains("liOpen");
            li.classList.toggle("liOpen", !open);
            li.classList.toggle("liClosed", open);
        });
    }

    function init() {
        var trees = document.querySelectorAll("ul.mktree");
        for (var i = 0; i < trees.length; i++) {
            prepare(trees[i]);
        }
    }

    if (document.readyState === "loading") {
        document.addEventListener("DOMContentLoaded", init);
    } else {
        init();
    }
})();
