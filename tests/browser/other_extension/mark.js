// Shows the page that this add-on runs.
document.documentElement.dataset.anotherAddOn = "";
