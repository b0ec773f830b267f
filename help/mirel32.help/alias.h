/* Gives for each help topic identifier the page that shows it. */
IDH_CONTENTS=index.html
IDH_GET_TEMPLATE=html/templates.htm
IDH_TEMPLATE_MANAGER=html/template_manager.htm
IDH_CATEGORIES=html/categories.htm
IDH_LINKED_FILES=html/linked_files.htm
